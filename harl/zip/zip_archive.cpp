#include "harl/zip/zip_archive.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>
#include <wx/datetime.h>
#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/tokenzr.h>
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
    return ((entry.GetExternalAttributes() >> 16) & 0170000) == 0120000;
}

uint32_t Get16(const unsigned char* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8;
}

uint32_t Get32(const unsigned char* at) {
    return Get16(at) | Get16(at + 2) << 16;
}

// The toolkit's reader tidies names (it drops leading separators and drive letters)
// before handing them over, so the names as stored are checked here: every name of the
// central directory must be safe and no entry may be a link. An archive whose directory
// cannot be walked plainly is refused.
bool CentralDirectoryIsSafe(wxFFile& file) {
    const size_t kEndSize = 22;
    const size_t kCentralSize = 46;
    const wxFileOffset length = file.Length();
    if (length < static_cast<wxFileOffset>(kEndSize))
        return false;
    const size_t tailSize = static_cast<size_t>(std::min<wxFileOffset>(length, kEndSize + 0xFFFF));
    std::vector<unsigned char> tail(tailSize);
    if (!file.Seek(length - static_cast<wxFileOffset>(tailSize)) ||
        file.Read(tail.data(), tailSize) != tailSize)
        return false;
    // The end record is the last signature whose comment reaches exactly to the file's end.
    size_t end = tailSize - kEndSize + 1;
    bool found = false;
    while (end-- > 0) {
        if (Get32(&tail[end]) == 0x06054b50 &&
            end + kEndSize + Get16(&tail[end + 20]) == tailSize) {
            found = true;
            break;
        }
    }
    if (!found)
        return false;
    const uint32_t count = Get16(&tail[end + 10]);
    const uint32_t size = Get32(&tail[end + 12]);
    const uint32_t offset = Get32(&tail[end + 16]);
    const wxFileOffset endOffset = length - static_cast<wxFileOffset>(tailSize - end);
    if (count == 0xFFFF || size == 0xFFFFFFFF || offset == 0xFFFFFFFF ||
        static_cast<wxFileOffset>(offset) + size > endOffset)
        return false;
    std::vector<unsigned char> central(size);
    if (size > 0 && (!file.Seek(offset) || file.Read(central.data(), size) != size))
        return false;
    size_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (at + kCentralSize > size || Get32(&central[at]) != 0x02014b50)
            return false;
        const size_t nameLength = Get16(&central[at + 28]);
        const size_t extraLength = Get16(&central[at + 30]);
        const size_t commentLength = Get16(&central[at + 32]);
        const uint32_t attributes = Get32(&central[at + 38]);
        if (at + kCentralSize + nameLength > size)
            return false;
        // Byte for byte: the checked characters are ASCII in every code page we meet.
        const wxString name(reinterpret_cast<const char*>(&central[at + kCentralSize]),
                            wxConvISO8859_1, nameLength);
        if (!IsSafeEntryName(name) || ((attributes >> 16) & 0170000) == 0120000)
            return false;
        at += kCentralSize + nameLength + extraLength + commentLength;
    }
    return true;
}

double Percent(uint64_t done, uint64_t total) {
    return total == 0 ? 100.0 : static_cast<double>(done) * 100.0 / static_cast<double>(total);
}

} // namespace

bool IsSafeEntryName(const wxString& name) {
    if (name.empty())
        return false;
    if (name[0] == '/' || name[0] == '\\')
        return false;
    if (name.length() >= 2 && name[1] == ':')
        return false;
    wxStringTokenizer parts(name, "/\\", wxTOKEN_RET_EMPTY_ALL);
    while (parts.HasMoreTokens()) {
        if (parts.GetNextToken() == "..")
            return false;
    }
    return true;
}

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
        uint64_t copied = 0;
        while (!stopped) {
            in.Read(buffer.data(), buffer.size());
            const size_t got = in.LastRead();
            if (got == 0) {
                failed =
                    in.GetLastError() != wxSTREAM_NO_ERROR && in.GetLastError() != wxSTREAM_EOF;
                break;
            }
            zip.Write(buffer.data(), got);
            if (zip.LastWrite() != got || !zip.IsOk()) {
                failed = true;
                break;
            }
            copied += got;
            if (progress && progress->OnProgress(Percent(done + copied, total)))
                stopped = true;
        }
        done += copied;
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

        bool failed = false;
        bool stopped = false;
        uint64_t copied = 0;
        {
            wxFFileOutputStream out(target, "w+b");
            if (!out.IsOk())
                return kFailed;
            while (!stopped) {
                zip.Read(buffer.data(), buffer.size());
                const size_t got = zip.LastRead();
                if (!zip.IsOk() && zip.GetLastError() != wxSTREAM_EOF) {
                    failed = true;
                    break;
                }
                // A read that delivers nothing ends the entry, whatever the reader reports.
                if (got == 0)
                    break;
                // An entry that inflates beyond its declared size is not trusted.
                if (copied + got > static_cast<uint64_t>(declared)) {
                    failed = true;
                    break;
                }
                out.Write(buffer.data(), got);
                if (out.LastWrite() != got) {
                    failed = true;
                    break;
                }
                copied += got;
                if (progress && progress->OnProgress(Percent(done + copied, total)))
                    stopped = true;
            }
            if (!failed && !stopped && copied != static_cast<uint64_t>(declared))
                failed = true;
            if (!out.Close())
                failed = true;
        }
        done += copied;
        if (failed)
            return kFailed;
        if (stopped)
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
