#pragma once
// The two bank dialogs, built from the layout document. Each is made on the
// caller's stack, prepared (Setup, bank selection, perhaps SetFile), run once
// with ShowModal and read: 0 means the user confirmed a file.
#include <wx/dialog.h>

#include "dialogs/dialog_base.h"

class wxStaticText;

// Get Bank from Drum: which bank to fetch and which file to save it as.
class CDialogBankUpload : public wxDialog, public CDialogBase {
public:
    CDialogBankUpload();

private:
    void OnUpload(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
};

// Send Bank to Drum: which file to send and which bank to overwrite.
class CDialogBankDownload : public wxDialog, public CDialogBase {
public:
    CDialogBankDownload();

    // Also enables "Send" exactly when a file is chosen and shows its name.
    void SetFile(const wxString& path) override;

private:
    void OnSelectFile(wxCommandEvent& event);
    void OnDownload(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    wxStaticText* fileLabel = nullptr;
};
