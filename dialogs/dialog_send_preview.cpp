/*
 * Asks before a bank is sent or restored, and remembers when the user no longer wants to be asked.
 * ConfirmSend first looks at the stored setting, then shows the dialog modally and returns whether
 * it was confirmed; the dialog itself writes nothing to the settings.
 */
#include "dialogs/dialog_send_preview.h"

#include <wx/button.h>
#include <wx/confbase.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "pexa/bank/bank_numbers.h"

CDialogSendPreview::CDialogSendPreview(wxWindow* parent, PreviewKind kind, int32_t bank,
                                       const wxString& text)
    : wxDialog(parent, wxID_ANY,
               wxString::Format(kind == PreviewKind::kRestore ? "Restore Bank %d"
                                                              : "Send Bank to Bank %d",
                                Pexa::Bank::ShownBankNumber(bank)),
               wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* preview = new wxStaticText(this, wxID_ANY, text);
    preview->SetName("ID_STATIC_PREVIEW");
    column->Add(preview, 1, wxALL | wxEXPAND, 12);
    dontShow = new wxCheckBox(this, wxID_ANY, "Don't show this again");
    column->Add(dontShow, 0, wxLEFT | wxRIGHT | wxBOTTOM, 12);
    wxStdDialogButtonSizer* buttons = CreateStdDialogButtonSizer(wxOK | wxCANCEL);
    // The buttons exist from CreateStdDialogButtonSizer on, so they can be found by id and
    // relabelled; the id stays wxID_OK, which ConfirmSend tests.
    if (auto* send = wxDynamicCast(FindWindow(wxID_OK), wxButton))
        send->SetLabel(kind == PreviewKind::kRestore ? "Restore" : "Send");
    column->Add(buttons, 0, wxALL | wxEXPAND, 12);
    SetSizerAndFit(column);
    // Nothing is written until the user says so: Cancel is the safe answer to
    // a stray Enter as well.
    SetEscapeId(wxID_CANCEL);
    if (auto* cancel = wxDynamicCast(FindWindow(wxID_CANCEL), wxButton))
        cancel->SetDefault();
    CentreOnParent();
}

const char* const CSendPreviewPrompt::kShowKey = "/Bank/ShowSendPreview";

bool CSendPreviewPrompt::ConfirmSend(PreviewKind kind, int32_t bank, const wxString& text) {
    // With false, Get creates no config object; if there is none, the question is asked each time.
    wxConfigBase* config = wxConfigBase::Get(false);
    // A stored false counts as consent for sends and restores alike, as both share one key.
    if (config && !config->ReadBool(kShowKey, true))
        return true;
    CDialogSendPreview dialog(parent, kind, bank, text);
    const bool send = dialog.ShowModal() == wxID_OK;
    // The tick is stored whichever button closed the dialog.
    if (config && dialog.GetDontShowAgain()->GetValue())
        config->Write(kShowKey, false);
    return send;
}
