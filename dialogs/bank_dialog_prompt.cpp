#include "dialogs/bank_dialog_prompt.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/confbase.h>
#include <wx/xrc/xmlres.h>

#include "dialogs/dialog_bank.h"
#include "pexa/bank/bank_numbers.h"

const char* const CBankDialogPrompt::kKeepCopyKey = "/History/KeepCopy";
const char* const CBankDialogPrompt::kLastBankKey = "/Bank/LastBank";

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
        RememberBank(choice.bank);
    }
    return choice;
}

void CBankDialogPrompt::RememberBank(int32_t jobBank) {
    if (!Pexa::Bank::IsBankIndex(jobBank))
        return;
    bank = jobBank;
    if (wxConfigBase* config = wxConfigBase::Get(false))
        config->Write(kLastBankKey, static_cast<long>(bank));
}

int32_t CBankDialogPrompt::RememberedBank() {
    const wxConfigBase* config = wxConfigBase::Get(false);
    const long stored = config ? config->ReadLong(kLastBankKey, 0) : 0;
    return stored >= 0 && stored < Pexa::Bank::kBankCount ? static_cast<int32_t>(stored) : 0;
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
    if (choice && !choice->file.empty() && sendCheck && !sendCheck(choice->bank))
        return std::nullopt;
    if (choice && keepCopy) {
        choice->keepCopy = keepCopy->GetValue();
        if (config)
            config->Write(kKeepCopyKey, choice->keepCopy);
    }
    return choice;
}
