/*
 * Packs files into an archive and unpacks an archive into a folder, both through the Copy loop,
 * which moves the bytes, reports progress and can be stopped. Zip streams the files through
 * wxZipOutputStream into a temporary file, and CReplacingFile renames it over the archive path
 * only after a complete run. Unzip reads the central directory first, adds up the sizes for the
 * progress, then writes entry by entry while CMade remembers what to undo. A modification time
 * travels as a DOS time plus a number of seconds in the central extra field.
 */
#include "harl/zip/zip_archive.h"
#include "harl/zip/archive_file.h"
#include "harl/zip/central_directory.h"
#include "harl/zip/entry_stream.h"
#include "harl/zip/replacing_file.h"

#include <cstdint>
#include <vector>
#include <wx/datetime.h>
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

// The most that one read takes, and so the most that is copied between two progress calls.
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
    // 12:00:05 and 12:00:04.5 are inexact, 12:00:04 is not.
    inexact = (st.st_mtim.tv_sec % 2) != 0 || st.st_mtim.tv_nsec != 0;
    return true;
#else
    // GetTimes hands out access, modification and creation time in this order; only the second is
    // wanted.
    if (!wxFileName(path).GetTimes(nullptr, &time, nullptr))
        return false;
    inexact = (time.GetSecond() % 2) != 0 || time.GetMillisecond() != 0;
    return true;
#endif
}

// DOS time plus the seconds that the central extra field holds as decimal text.
wxDateTime RestoredTime(const CentralEntry& entry) {
    wxDateTime time;
    time.SetFromDOS(entry.dosTime);
    const std::string& extra = entry.extra;
    // An absent, overlong or non-numeric field leaves the plain DOS time. Nine digits give at most
    // 999999999, which still fits a 32-bit long.
    if (extra.empty() || extra.size() > 9)
        return time;
    long seconds = 0;
    for (char c : extra) {
        if (c < '0' || c > '9')
            return time;
        seconds = seconds * 10 + (c - '0');
    }
    if (seconds > 0 && time.IsValid())
        time += wxTimeSpan::Seconds(seconds);
    return time;
}

// What an Unzip made: a failed run removes it again, so that a refused archive
// leaves nothing behind.
class CMade {
public:
    ~CMade() {
        if (keep)
            return;
        // Files go before folders and the newest first: wxRmdir removes only an empty folder, and
        // Folder remembers a parent before its child.
        for (auto file = files.rbegin(); file != files.rend(); ++file)
            wxRemoveFile(*file);
        for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
            wxRmdir(*folder);
    }
    void Keep() { keep = true; }

    // Makes the folder and any missing parents, each remembered.
    bool Folder(wxString path) {
        // "a/b/" and "a/b" must compare equal to lastFolder; the length test keeps a lone "/".
        while (path.length() > 1 && wxFileName::IsPathSeparator(path.Last()))
            path.RemoveLast();
        // A folder that was there before is not remembered, so the undoing leaves it alone.
        // lastFolder saves asking the disk again for neighbouring entries.
        if (path == lastFolder || wxDirExists(path)) {
            lastFolder = path;
            return true;
        }
        const size_t cut = path.find_last_of(wxFileName::GetPathSeparators());
        // Recurses until a folder exists or no parent is left to cut off: for "out/a/b" with only
        // "out" present it makes "out/a", then "out/a/b".
        if (cut != wxString::npos && cut > 0 && !Folder(path.substr(0, cut)))
            return false;
        if (!wxMkdir(path, wxS_DIR_DEFAULT))
            return false;
        folders.push_back(path);
        lastFolder = path;
        return true;
    }
    void File(const wxString& path) { files.push_back(path); }

private:
    std::vector<wxString> files;
    std::vector<wxString> folders;
    wxString lastFolder; // known to exist
    bool keep = false;
};

double Percent(uint64_t done, uint64_t total) {
    // Without the test a total of 0 would divide by zero; 50 of 200 bytes give 25.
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
        // The end of the stream is no error: the read that meets it may still have delivered
        // bytes, which are written below.
        if (!in.IsOk() && in.GetLastError() != wxSTREAM_EOF) {
            run.failed = true;
            break;
        }
        // A read that delivers nothing ends the entry, whatever the reader reports.
        if (got == 0)
            break;
        // Tested before writing, so nothing beyond the limit reaches `out`: with a limit of 10, 8
        // copied and 4 read, 12 is too much and the 4 are dropped.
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

// A null progress is allowed: the copy then reports nothing and cannot be stopped.
CZipArchive::CZipArchive(const wxString& archivePath_, IZip* progress_)
    : archivePath(archivePath_), progress(progress_) {
}

wxString CZipArchive::GetResultName(Result result) {
    switch (result) {
    case Result::kDone:
        return "Done";
    case Result::kFailed:
        return "Failed";
    case Result::kStopped:
        return "Stopped";
    }
    return "Unknown result";
}

CZipArchive::Result CZipArchive::Zip(const wxArrayString& files, const wxString& baseFolder) {
    // Failures are reported by the result; the toolkit's own complaints stay unseen.
    wxLogNull noLog;
    failure.clear();

    uint64_t total = 0;
    for (const wxString& file : files) {
        const wxULongLong size = wxFileName::GetSize(file);
        // A size that cannot be read counts as 0; the total only serves the percentage.
        if (size != wxInvalidSize)
            total += size.GetValue();
    }

    CReplacingFile target(archivePath);
    if (!target.Open()) {
        failure = archivePath + ": " + target.GetReason();
        return Result::kFailed;
    }
    bool failed = false;
    // Set only together with `failed`: it tells trouble with the archive, whose reason `target`
    // knows, from a source file that cannot be read.
    bool writeFailed = false;
    bool stopped = false;
    {
        // The file stream does not own the file: it is closed once, by `target`.
        wxFileOutputStream out(target.GetFile());
        // The block ends the life of `zip` and then `out` before `target` is asked for its error
        // or committed.
        wxZipOutputStream zip(out, 0);
        std::vector<char> buffer(kZipBufferSize);
        uint64_t done = 0;
        for (const wxString& file : files) {
            wxFFileInputStream in(file, "rb");
            wxDateTime time;
            bool inexact = false;
            if (!in.IsOk() || !GetModificationTime(file, time, inexact)) {
                failure = file + ": cannot be read";
                failed = true;
                break;
            }
            wxFileName relative(file);
            relative.MakeRelativeTo(baseFolder);
            auto* entry = new wxZipEntry(relative.GetFullPath(), time);
            entry->SetMethod(wxZIP_METHOD_STORE);
            // RestoredTime adds this number: 12:00:05 is stored as 12:00:04 and "1". A fraction is
            // rounded up, so 12:00:04.5 comes back as 12:00:05.
            entry->SetExtra(inexact ? "1" : "0", 1);
            if (!zip.PutNextEntry(entry)) {
                failed = writeFailed = true;
                break;
            }
            // Once stopped, the remaining entries are written empty.
            if (!stopped) {
                // No limit here: a file that has grown since its size was taken is still packed to
                // its end.
                const CopyRun run = Copy(in, zip, buffer, UINT64_MAX, progress, done, total);
                if (run.failed) {
                    failed = true;
                    // Copy does not say which side failed; if the source is fine or merely at its
                    // end, it was the archive.
                    writeFailed = in.IsOk() || in.GetLastError() == wxSTREAM_EOF;
                    if (!writeFailed)
                        failure = file + ": cannot be read";
                }
                stopped = run.stopped;
                done += run.copied;
            }
            if (failed)
                break;
            if (!zip.CloseEntry()) {
                failed = writeFailed = true;
                break;
            }
        }
        // Close writes the central directory, so it can fail although every entry went well.
        if (!failed && !zip.Close())
            failed = writeFailed = true;
    }
    if (writeFailed) {
        target.WriteFailed();
        failure = archivePath + ": " + target.GetReason();
    }
    if (failed)
        return Result::kFailed;
    // Without Commit the destructor of `target` deletes the temporary file.
    if (stopped)
        return Result::kStopped;
    if (!target.Commit()) {
        failure = archivePath + ": " + target.GetReason();
        return Result::kFailed;
    }
    return Result::kDone;
}

CZipArchive::Result CZipArchive::Unzip(const wxString& destinationFolder) {
    wxLogNull noLog;

    // Everything that can be checked before writing is checked on the central
    // directory; the entries' data are then read once, in archive order.
    CArchiveFile archive;
    CentralDirectory directory;
    if (!archive.Open(archivePath) || !ReadCentralDirectory(archive, directory))
        return Result::kFailed;
    uint64_t total = 0;
    for (const CentralEntry& entry : directory.entries)
        total += entry.isDirectory ? 0 : entry.size;

    // From here on each return without Keep removes what has been made so far.
    CMade made;
    wxString folder = destinationFolder;
    if (!made.Folder(folder))
        return Result::kFailed;
    if (!wxFileName::IsPathSeparator(folder.Last()))
        folder += wxFileName::GetPathSeparator();

    std::vector<char> buffer(kUnzipBufferSize);
    uint64_t done = 0;
    for (const CentralEntry& entry : directory.entries) {
        const wxString target = folder + entry.name;
        if (entry.isDirectory) {
            if (!made.Folder(target))
                return Result::kFailed;
            continue;
        }
        // `folder` ends with a separator, so one is always found. Parents are made here because an
        // archive need not list its folders.
        const size_t cut = target.find_last_of(wxFileName::GetPathSeparators());
        if (!made.Folder(target.substr(0, cut)))
            return Result::kFailed;
        CEntryInputStream in(archive, entry, directory.offset);
        if (!in.IsOk())
            return Result::kFailed;

        // Outlives the block below, which closes the file before its time is set; a later write
        // would change the time again.
        CopyRun run;
        {
            wxFFileOutputStream out(target, "w+b");
            if (!out.IsOk())
                return Result::kFailed;
            made.File(target);
            run = Copy(in, out, buffer, entry.size, progress, done, total);
            if (!out.Close())
                run.failed = true;
        }
        done += run.copied;
        // Tested before the stop: a stopped copy whose Close failed counts as failed and is
        // undone.
        if (run.failed)
            return Result::kFailed;
        if (run.stopped) {
            // A stopped run keeps its files, the current one as far as it was copied.
            made.Keep();
            return Result::kStopped;
        }
        const wxDateTime time = RestoredTime(entry);
        if (time.IsValid() && !wxFileName(target).SetTimes(&time, &time, &time))
            return Result::kFailed;
    }
    made.Keep();
    return Result::kDone;
}

} // namespace Harl::Zip
