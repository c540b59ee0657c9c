/*
 * Runs the two bank dialogs: the shared base loads the layout and holds the chosen file, and the
 * handlers here turn button clicks into ShowModal's result. Fetching a bank opens the save dialog
 * as its last step, so that dialog's outcome decides the result. Sending picks the file first,
 * which may be repeated, and confirms with a separate click.
 */
#include "dialogs/dialog_bank.h"

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

namespace {

// ShowModal's results: the caller goes on only after kConfirmed.
constexpr int kConfirmed = 0;
constexpr int kCancelled = 1;

} // namespace

CDialogBankUpload::CDialogBankUpload() {
    Build(*this, "ID_DIALOG_BANK_UPLOAD", "ID_BUTTON_UPLOAD");
    Bind(wxEVT_BUTTON, &CDialogBankUpload::OnUpload, this, XRCID("ID_BUTTON_UPLOAD"));
    Bind(wxEVT_BUTTON, &CDialogBankUpload::OnCancel, this, XRCID("ID_BUTTON_CANCEL"));
}

void CDialogBankUpload::OnUpload(wxCommandEvent&) {
    EndModal(ShowFileDialog(true, "Save file as...") ? kConfirmed : kCancelled);
}

void CDialogBankUpload::OnCancel(wxCommandEvent&) {
    EndModal(kCancelled);
}

CDialogBankDownload::CDialogBankDownload() {
    Build(*this, "ID_DIALOG_BANK_DOWNLOAD", "ID_BUTTON_DOWNLOAD");
    // The label exists only once Build has loaded the layout, so the lookup has to follow it.
    fileLabel = wxDynamicCast(FindWindow(XRCID("ID_STATIC_FILE")), wxStaticText);
    Bind(wxEVT_BUTTON, &CDialogBankDownload::OnSelectFile, this, XRCID("ID_BUTTON_SELECT_FILE"));
    Bind(wxEVT_BUTTON, &CDialogBankDownload::OnDownload, this, XRCID("ID_BUTTON_DOWNLOAD"));
    Bind(wxEVT_BUTTON, &CDialogBankDownload::OnCancel, this, XRCID("ID_BUTTON_CANCEL"));
}

void CDialogBankDownload::SetFile(const wxString& path) {
    CDialogBase::SetFile(path);
    if (okButton != nullptr)
        okButton->Enable(!path.empty());
    if (fileLabel != nullptr)
        fileLabel->SetLabel(path.empty() ? wxString("No file selected")
                                         : wxFileName(path).GetFullName());
}

void CDialogBankDownload::OnSelectFile(wxCommandEvent&) {
    // Cancelling the file dialog sets an empty path, so an earlier choice is dropped and the OK
    // button is disabled again.
    ShowFileDialog(false, "Please select a bank file to send");
    SetFile(GetFile());
}

void CDialogBankDownload::OnDownload(wxCommandEvent&) {
    EndModal(kConfirmed);
}

void CDialogBankDownload::OnCancel(wxCommandEvent&) {
    EndModal(kCancelled);
}
