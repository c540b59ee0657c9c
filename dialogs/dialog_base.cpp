/*
 * Loads a dialog from its XRC layout, fills its bank list and runs the file dialogs that choose a
 * bank archive. A derived constructor calls Build; Setup must then supply the folder, description
 * and extension before ShowFileDialog uses them. Each choice or cancellation goes through the
 * virtual SetFile, so a derived dialog can update its controls, and a successful choice also moves
 * the folder for the next one.
 */
#include "dialogs/dialog_base.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/xrc/xmlres.h>

#include "pexa/bank/bank_numbers.h"

namespace {

// Gives null both when no control has that name and when the control is of another class, so
// callers must check.
template <class T> T* Find(wxWindow& dialog, const wxString& name) {
    return wxDynamicCast(dialog.FindWindow(XRCID(name)), T);
}

void FillBanks(wxComboBox* list) {
    if (list == nullptr)
        return;
    for (int32_t bank = 0; bank < Pexa::Bank::kBankCount; ++bank)
        list->Append(wxString::Format("Bank %d", Pexa::Bank::ShownBankNumber(bank)));
    list->SetSelection(0);
}

} // namespace

void CDialogBase::Setup(const wxString& startFolder) {
    directory = startFolder;
    description = "Bevra Program Bank";
    extension = Pexa::Bank::kBankExtension;
}

void CDialogBase::SetFile(const wxString& path) {
    file = path;
}

void CDialogBase::Build(wxDialog& dialog, const wxString& layoutName,
                        const wxString& okButtonName) {
    // Command events the dialog leaves unhandled stop here instead of rising to the main window,
    // its parent.
    dialog.SetExtraStyle(dialog.GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    wxWindow* parent = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
    dialog.SetEscapeId(XRCID("ID_BUTTON_CANCEL"));
    if (!wxXmlResource::Get()->LoadDialog(&dialog, parent, layoutName)) {
        // Without its layout the dialog has no window to find controls in,
        // size or place; it stays empty and every control pointer null.
        wxLogError("Missing wxXmlResource::Get()->Load() in OnInit()?");
        return;
    }

    bankList = Find<wxComboBox>(dialog, "ID_COMBOBOX_BANK");
    okButton = Find<wxButton>(dialog, okButtonName);

    FillBanks(bankList);
    if (wxSizer* sizer = dialog.GetSizer())
        sizer->SetSizeHints(&dialog);
    dialog.Centre(wxBOTH);
}

bool CDialogBase::ShowFileDialog(bool save, const wxString& message) {
    wxString defaultName;
    if (save && bankList != nullptr)
        defaultName =
            wxString::Format("Bank %d", Pexa::Bank::ShownBankNumber(bankList->GetSelection()));
    const wxString wildcard = wxString::Format("%s (*.%s)|*.%s", description, extension, extension);
    const long style = save ? (wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_CHANGE_DIR)
                            : (wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR);
    wxString startFolder = directory;
    // Runs again only when the user declines to replace a file. With extension "abc", the typed
    // name "Kit" becomes "Kit.abc"; if that exists and is to be kept, the dialog reopens in the
    // same folder proposing "Kit.abc". That name already has an extension, so the file dialog's
    // own overwrite prompt covers it.
    for (;;) {
        wxFileDialog fileDialog(nullptr, message, startFolder, defaultName, wildcard, style,
                                wxDefaultPosition, wxDefaultSize, "filedlg");
        if (fileDialog.ShowModal() != wxID_OK) {
            SetFile(wxString());
            return false;
        }
        wxFileName chosen(fileDialog.GetPath());
        // A name typed without extension would be hidden by the open dialog's filter.
        if (save && !chosen.HasExt() && !extension.empty()) {
            chosen.SetExt(extension);
            // The file dialog asked about the name as typed, not about this one.
            if (chosen.FileExists() && !ConfirmReplace(chosen.GetFullName())) {
                startFolder = chosen.GetPath(wxPATH_GET_VOLUME);
                defaultName = chosen.GetFullName();
                continue;
            }
        }
        const wxString path = chosen.GetFullPath();
        SetFile(path);
        // Kept for the next file dialog; a cancelled one leaves the old folder.
        directory = wxFileName(path).GetPath(wxPATH_GET_VOLUME);
        return true;
    }
}

bool CDialogBase::ConfirmReplace(const wxString& name) {
    // No is the default button, so a stray Enter keeps the existing file.
    wxMessageDialog ask(nullptr,
                        wxString::Format("A file named \"%s\" already exists. Replace it?", name),
                        "Confirm Save As", wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
    return ask.ShowModal() == wxID_YES;
}
