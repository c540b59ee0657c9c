#pragma once
// The private work folder of one bank job below the system's temporary folder.
#include <wx/string.h>

namespace File {

struct TempFolder {
    // Makes a new folder "<tmp>/.bank_in_progress-XXXXXX" that only its owner can use,
    // with "<folder>.owner" beside it naming this process. First removes the work
    // folders of this user whose owner process is gone (killed or crashed runs).
    TempFolder();
    // Removes the folder with everything in it and its owner file, if this object
    // made them.
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    wxString path;
    bool created = false;
};

// The system's temporary folder: TMPDIR, TMP, TEMP, the system's path, else ".".
wxString SystemTempFolder();

} // namespace File
