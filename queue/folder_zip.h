#pragma once
// Queue steps that pack a folder into a bank archive and unpack one into a folder.
#include "queue/queue_entry_base.h"

#include <wx/arrstr.h>

namespace Queue {

// Why packing fails for a folder without files: every slot of the bank was empty.
extern const char* const kEmptyBankText;

class CFolderZip : public CQueueEntryBase {
public:
    CFolderZip(const wxString& sourceFolder, const wxString& archivePath);

    // kOk: archive written; kEmptyBank: no file to archive; kFailed: see the
    // error text.
    StepResult Run() override;
    bool IsImmediate() override { return true; }

private:
    wxString sourceFolder;
    wxString archivePath;
};

class CFolderUnzip : public CQueueEntryBase {
public:
    CFolderUnzip(const wxString& archivePath, const wxString& destinationFolder);

    // kOk: unpacked and the files listed; kFailed: see the error text.
    StepResult Run() override;
    bool IsImmediate() override { return true; }

    // Full paths of every file below the destination after unpacking.
    const wxArrayString& GetFiles() const { return files; }

private:
    wxString archivePath;
    wxString destinationFolder;
    wxArrayString files;
};

} // namespace Queue
