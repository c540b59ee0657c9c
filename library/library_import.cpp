/*
 * Turns the folders and files a caller names into records of the library. The paths are first
 * expanded into one list without repeats. Each file is then read outside any transaction, and the
 * readable ones wait in memory until a batch is full and goes in as one transaction. The report is
 * filled along the way, so after a failure or a cancel it still tells what was committed.
 */
#include "library/library_import.h"

#include <algorithm>
#include <set>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "pexa/bank/bank_numbers.h"

namespace Library {

namespace {

// Files read before they are recorded in one transaction: long enough to be quick,
// short enough that another writer is never kept waiting near its time-out.
constexpr size_t kBatchFiles = 25;

struct ReadFile {
    wxString path;
    CBankSlots slots;
};

LibraryResult RecordBatch(CLibrary& library, const std::vector<ReadFile>& files,
                          const wxDateTime& seen, ImportReport& report) {
    if (files.empty())
        return LibraryResult::kOk;
    CLibrary::CBatch batch(library);
    if (batch.Began() != LibraryResult::kOk)
        return batch.Began();
    // Kept apart from the report: an early return below destroys the batch without a Commit, which
    // rolls back all its files, and their programs must not be counted.
    RecordCount count;
    for (const ReadFile& file : files) {
        const LibraryResult result = library.RecordFile(file.path, file.slots, seen, &count);
        if (result != LibraryResult::kOk)
            return result;
    }
    const LibraryResult committed = batch.Commit();
    if (committed == LibraryResult::kOk) {
        report.files += files.size();
        report.programs.added += count.added;
        report.programs.known += count.known;
    }
    return committed;
}

} // namespace

std::vector<wxString> FindBankFiles(const std::vector<wxString>& paths,
                                    std::vector<wxString>& missing) {
    std::vector<wxString> files;
    std::set<wxString> listed;
    const auto add = [&files, &listed](const wxString& file) {
        // A file named both by itself and through its folder stays once, at its first place.
        if (listed.insert(file).second)
            files.push_back(file);
    };
    for (const wxString& given : paths) {
        const wxString path = NormalFilePath(given);
        if (wxFileName::DirExists(path)) {
            wxArrayString found;
            {
                wxLogNull quiet; // unreadable subfolders are passed over
                wxDir::GetAllFiles(path, &found, wxString("*.") + Pexa::Bank::kBankExtension,
                                   wxDIR_FILES | wxDIR_DIRS | wxDIR_NO_FOLLOW);
            }
            // The order of a directory walk depends on the file system; sorting makes it
            // repeatable within each given folder.
            std::vector<wxString> sorted(found.begin(), found.end());
            std::sort(sorted.begin(), sorted.end());
            for (const wxString& file : sorted)
                add(NormalFilePath(file));
        } else if (wxFileName::FileExists(path)) {
            add(path);
        } else {
            missing.push_back(given);
        }
    }
    return files;
}

LibraryResult ImportBankFiles(CLibrary& library, const std::vector<wxString>& paths,
                              IImportProgress* progress, ImportReport& report,
                              const wxDateTime& seen) {
    report = ImportReport();
    const wxDateTime stamp = seen.IsValid() ? seen : wxDateTime::Now();
    const std::vector<wxString> files = FindBankFiles(paths, report.missing);
    std::vector<ReadFile> pending;
    for (size_t i = 0; i < files.size(); ++i) {
        if (progress && !progress->OnImportFile(i, files.size(), files[i])) {
            report.cancelled = true;
            break;
        }
        ReadFile read{files[i], CBankSlots()};
        wxString error;
        if (!ReadBankSlots(files[i], read.slots, error)) {
            // A file that cannot be read does not stop the import, and what the library recorded
            // of it earlier stays.
            report.damaged.push_back({files[i], error});
            continue;
        }
        pending.push_back(std::move(read));
        if (pending.size() >= kBatchFiles) {
            const LibraryResult result = RecordBatch(library, pending, stamp, report);
            if (result != LibraryResult::kOk)
                return result;
            pending.clear();
        }
    }
    // Runs after a cancel too, so files already read are not lost: cancelled at index 30 with all
    // readable, 25 were committed in the loop and the other 5 go in here.
    const LibraryResult result = RecordBatch(library, pending, stamp, report);
    if (result != LibraryResult::kOk)
        return result;
    // The closing call has the index equal to the total and no path; its answer is ignored, as
    // nothing is left to stop.
    if (progress && !report.cancelled)
        progress->OnImportFile(files.size(), files.size(), wxString());
    return report.cancelled ? LibraryResult::kCancelled : LibraryResult::kOk;
}

} // namespace Library
