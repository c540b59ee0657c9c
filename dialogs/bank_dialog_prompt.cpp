#include "dialogs/bank_dialog_prompt.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/confbase.h>
#include <wx/xrc/xmlres.h>

#include "dialogs/dialog_bank.h"

const char* const CBankDialogPrompt::kKeepCopyKey = "/History/KeepCopy";

CBankDialogPrompt::CBankDialogPrompt(const wxString& startFolder, int32_t startBank)
    : folder(startFolder), bank(startBank) {
}

// Prepares `dialog` from the folder and bank kept (and `file` preselected when
// not empty), runs it and, when confirmed with a file, keeps its folder and bank.
template <class Dialog>
std::optional<BankChoice> CBankDialogPrompt::Ask(Dialog& dialog, const wxString& file) {
    dialog.Setup(folder);
    wxComboBox* bankList = dialog.GetBankList();
    // Without its layout (already logged) the dialog has nothing to ask with.
    if (bankList == nullptr)
        return std::nullopt;
    if (bank >= 0 && bank < static_cast<int32_t>(bankList->GetCount()))
        bankList->SetSelection(bank);
    if (!file.empty())
        dialog.SetFile(file);
    if (dialog.ShowModal() != 0)
        return std::nullopt;
    BankChoice choice;
    choice.bank = bankList->GetSelection() >= 0 ? bankList->GetSelection() : bank;
    choice.file = dialog.GetFile();
    if (!choice.file.empty()) {
        folder = dialog.GetDirectory();
        bank = choice.bank;
    }
    return choice;
}

std::optional<BankChoice> CBankDialogPrompt::AskGetBank() {
    CDialogBankUpload dialog;
    return Ask(dialog, wxString());
}

std::optional<BankChoice> CBankDialogPrompt::AskSendBank(const wxString& preselected) {
    CDialogBankDownload dialog;
    // "Keep a copy of the bank first" as the user left it last time.
    wxConfigBase* config = wxConfigBase::Get(false);
    auto* keepCopy = wxDynamicCast(dialog.FindWindow(XRCID("ID_CHECKBOX_KEEP_COPY")), wxCheckBox);
    if (keepCopy)
        keepCopy->SetValue(config ? config->ReadBool(kKeepCopyKey, true) : true);
    std::optional<BankChoice> choice = Ask(dialog, preselected);
    if (choice && keepCopy) {
        choice->keepCopy = keepCopy->GetValue();
        if (config)
            config->Write(kKeepCopyKey, choice->keepCopy);
    }
    return choice;
}
