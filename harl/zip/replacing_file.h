#pragma once
// Writes a file under a temporary name beside its target and puts it in place
// only once every byte has been written, flushed and closed: a failed write
// never leaves a broken file under the target's name, and an older file of
// that name keeps its bytes.
#include <wx/file.h>
#include <wx/string.h>

namespace Harl::Zip {

class CReplacingFile {
public:
    explicit CReplacingFile(const wxString& target);
    // Removes the temporary file unless it has been committed.
    ~CReplacingFile();
    CReplacingFile(const CReplacingFile&) = delete;
    CReplacingFile& operator=(const CReplacingFile&) = delete;

    // Creates the temporary file; false with GetReason set.
    bool Open();
    // Where to write; open between Open and Commit.
    wxFile& GetFile() { return file; }
    // Flushes and closes the temporary file and renames it over the target;
    // false with GetReason set (the temporary file is then removed).
    bool Commit();
    // The system's reason of the last failure, such as "No space left on device".
    wxString GetReason() const;
    // Records the reason of a failed write to GetFile.
    void WriteFailed();

private:
    void Fail(int code);

    wxString target;
    wxString temporary;
    wxFile file;
    bool committed = false;
    int error = 0;
};

} // namespace Harl::Zip
