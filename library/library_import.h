#pragma once
// Import into the program library: bank files, and folders searched for them.
// A damaged file is listed with its reason and the import goes on; what the
// library holds already is counted, not added again, but every new place is kept.
#include <cstddef>
#include <vector>
#include <wx/datetime.h>
#include <wx/string.h>

#include "library/library.h"

namespace Library {

class IImportProgress {
public:
    virtual ~IImportProgress() = default;
    // Before each file: `done` of `total` files read so far; at the end once more
    // with `done` == `total` and no path. False stops the import; what was read
    // until then stays recorded.
    virtual bool OnImportFile(size_t done, size_t total, const wxString& path) = 0;
};

struct DamagedFile {
    wxString path;
    wxString reason; // ReadBankSlots's text
};

struct ImportReport {
    size_t files = 0;     // bank files read and recorded
    RecordCount programs; // slots whose program was new, or held already
    std::vector<DamagedFile> damaged;
    std::vector<wxString> missing; // paths given that do not exist
    bool cancelled = false;
};

// The bank files that `paths` name: a file as given (whatever its extension), a
// folder searched through its subfolders for "*.vx4_bank" (links to folders are
// not followed). Absolute, each once, in the order given and sorted within a folder.
// Paths that do not exist go to `missing`.
std::vector<wxString> FindBankFiles(const std::vector<wxString>& paths,
                                    std::vector<wxString>& missing);

// Reads every bank file of `paths` and records its programs with the file's path
// and slots, stamped `seen` (now when invalid). kOk also when files were damaged
// (`report` lists them); kCancelled when `progress` stopped it; the library's
// result when it could not record, which ends the import.
LibraryResult ImportBankFiles(CLibrary& library, const std::vector<wxString>& paths,
                              IImportProgress* progress, ImportReport& report,
                              const wxDateTime& seen = wxDateTime());

} // namespace Library
