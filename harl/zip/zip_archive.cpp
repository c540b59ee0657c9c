#include "harl/zip/zip_archive.h"
#include "harl/zip/central_directory.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>
#include <wx/datetime.h>
#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#ifdef __UNIX__
#include <sys/stat.h>
#endif

namespace Harl::Zip {

namespace {

const size_t kZipBufferSize = 65536;
const size_t kUnzipBufferSize = 65535;

// The modification time, and whether the DOS format (2 s steps) loses part of it.
bool GetModificationTime(const wxString& path, wxDateTime& time, bool& inexact) {
#ifdef __UNIX__
    struct stat st;
    if (::stat(path.fn_str(), &st) != 0)
        return false;
    time = wxDateTime(static_cast<time_t>(st.st_mtim.tv_sec));
    time.SetMillisecond(static_cast<wxDateTime::wxDateTime_t>(st.st_mtim.tv_nsec / 1000000));
    inexact = (st.st_mtim.tv_sec % 2) != 0 || st.st_mtim.tv_nsec != 0;
    return true;
#else
    if (!wxFileName(path).GetTimes(nullptr, &time, nullptr))
        return false;
    inexact = (time.GetSecond() % 2) != 0 || time.GetMillisecond() != 0;
    return true;
#endif
}

// DOS time plus the seconds that the central extra field holds as decimal text.
wxDateTime RestoredTime(const wxZipEntry& entry) {
    wxDateTime time = entry.GetDateTime();
    const char* extra = entry.GetExtra();
    const size_t length = entry.GetExtraLen();
    if (!extra || length == 0 || length > 9)
        return time;
    long seconds = 0;
    for (size_t i = 0; i < length; ++i) {
        if (extra[i] < '0' || extra[i] > '9')
            return time;
        seconds = seconds * 10 + (extra[i] - '0');
    }
    if (seconds > 0 && time.IsValid())
        time += wxTimeSpan::Seconds(seconds);
    return time;
}

bool MakeDirectories(const wxString& path) {
    return wxFileName::Mkdir(path, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
}

// Symbolic links keep S_IFLNK in the high half of the external attributes.
bool IsLinkEntry(const wxZipEntry& entry) {
    return IsLinkAttributes(entry.GetExternalAttributes());
}

double Percent(uint64_t done, uint64_t total) {
    return total == 0 ? 100.0 : static_cast<double>(done) * 100.0 / static_cast<double>(total);
}

// How the copy of one entry ended.
struct CopyRun {
    uint64_t copied = 0; // bytes of this entry
    bool failed = false;
    bool stopped = false;
};

// Copies one entry from `in` to `out` until `in` delivers nothing, the
// listener asks to stop or a read or write fails; more than `limit` bytes fail
// the copy.
CopyRun Copy(wxInputStream& in, wxOutputStream& out, std::vector<char>& buffer, uint64_t limit,
             IZip* progress, uint64_t done, uint64_t total) {
    CopyRun run;
    while (!run.stopped) {
        in.Read(buffer.data(), buffer.size());
        const size_t got = in.LastRead();
        if (!in.IsOk() && in.GetLastError() != wxSTREAM_EOF) {
            run.failed = true;
            break;
        }
        // A read that delivers nothing ends the entry, whatever the reader reports.
        if (got == 0)
            break;
        if (run.copied + got > limit) {
            run.failed = true;
            break;
        }
        out.Write(buffer.data(), got);
        if (out.LastWrite() != got || !out.IsOk()) {
            run.failed = true;
            break;
        }
        run.copied += got;
        if (progress && progress->OnProgress(Percent(done + run.copied, total)))
            run.stopped = true;
    }
    return run;
}

} // namespace

CZipArchive::CZipArchive(const wxString& archivePath_, IZip* progress_)
    : archivePath(archivePath_), progress(progress_) {
}

CZipArchive::Result CZipArchive::Zip(const wxArrayString& files, const wxString& baseFolder) {
    // Failures are reported by the result; the toolkit's own complaints stay unseen.
    wxLogNull noLog;
    if (wxFileExists(archivePath) && !wxRemoveFile(archivePath))
        return kFailed;

    uint64_t total = 0;
    for (const wxString& file : files) {
        const wxULongLong size = wxFileName::GetSize(file);
        if (size != wxInvalidSize)
            total += size.GetValue();
    }

    wxFFileOutputStream out(archivePath, "w+b");
    if (!out.IsOk())
        return kFailed;
    wxZipOutputStream zip(out, 0);
    std::vector<char> buffer(kZipBufferSize);

    bool failed = false;
    bool stopped = false;
    uint64_t done = 0;
    for (const wxString& file : files) {
        wxFFileInputStream in(file, "rb");
        wxDateTime time;
        bool inexact = false;
        if (!in.IsOk() || !GetModificationTime(file, time, inexact)) {
            failed = true;
            break;
        }
        wxFileName relative(file);
        relative.MakeRelativeTo(baseFolder);
        auto* entry = new wxZipEntry(relative.GetFullPath(), time);
        entry->SetMethod(wxZIP_METHOD_STORE);
        entry->SetExtra(inexact ? "1" : "0", 1);
        if (!zip.PutNextEntry(entry)) {
            failed = true;
            break;
        }
        // Once stopped, the remaining entries are written empty.
        if (!stopped) {
            const CopyRun run = Copy(in, zip, buffer, UINT64_MAX, progress, done, total);
            failed = run.failed;
            stopped = run.stopped;
            done += run.copied;
        }
        if (!zip.CloseEntry() || failed) {
            failed = true;
            break;
        }
    }
    if (!zip.Close())
        failed = true;
    if (!out.Close())
        failed = true;
    if (failed)
        return kFailed;
    return stopped ? kStopped : kDone;
}

CZipArchive::Result CZipArchive::Unzip(const wxString& destinationFolder) {
    // The zip reader logs its complaints; the caller shows its own text instead.
    wxLogNull noLog;

    wxFFile file(archivePath, "rb");
    if (!file.IsOpened() || !CentralDirectoryIsSafe(file) || !file.Seek(0))
        return kFailed;
    wxFFileInputStream in(file);
    if (!in.IsOk())
        return kFailed;

    uint64_t total = 0;
    {
        wxZipInputStream zip(in);
        for (std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry()); entry;
             entry.reset(zip.GetNextEntry())) {
            if (entry->GetSize() > 0)
                total += static_cast<uint64_t>(entry->GetSize());
        }
    }
    in.Reset();
    if (in.SeekI(0) != 0)
        return kFailed;

    wxZipInputStream zip(in);
    std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry());
    if (!entry || !MakeDirectories(destinationFolder))
        return kFailed;

    wxString folder = destinationFolder;
    if (!wxFileName::IsPathSeparator(folder.Last()))
        folder += wxFileName::GetPathSeparator();

    std::vector<char> buffer(kUnzipBufferSize);
    uint64_t done = 0;
    for (; entry; entry.reset(zip.GetNextEntry())) {
        const wxString name = entry->GetName(wxPATH_NATIVE);
        if (!IsSafeEntryName(entry->GetInternalName()) || !IsSafeEntryName(name) ||
            IsLinkEntry(*entry))
            return kFailed;
        const wxString target = folder + name;
        if (entry->IsDir()) {
            if (!MakeDirectories(target))
                return kFailed;
            continue;
        }
        if (!MakeDirectories(wxFileName(target).GetPath()))
            return kFailed;
        const wxFileOffset declared = entry->GetSize();
        if (declared < 0)
            return kFailed;
        const wxDateTime time = RestoredTime(*entry);

        CopyRun run;
        {
            wxFFileOutputStream out(target, "w+b");
            if (!out.IsOk())
                return kFailed;
            // An entry that inflates beyond its declared size is not trusted.
            run = Copy(zip, out, buffer, static_cast<uint64_t>(declared), progress, done, total);
            if (!run.failed && !run.stopped && run.copied != static_cast<uint64_t>(declared))
                run.failed = true;
            if (!out.Close())
                run.failed = true;
        }
        done += run.copied;
        if (run.failed)
            return kFailed;
        if (run.stopped)
            return kStopped;
        if (time.IsValid() && !wxFileName(target).SetTimes(&time, &time, &time))
            return kFailed;
    }
    // A reader that stops on damage rather than at the end has not delivered everything.
    if (zip.GetLastError() == wxSTREAM_READ_ERROR)
        return kFailed;
    return kDone;
}

} // namespace Harl::Zip
