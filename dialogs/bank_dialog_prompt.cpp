#include "dialogs/bank_dialog_prompt.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/confbase.h>
#include <wx/xrc/xmlres.h>

#include "dialogs/dialog_bank.h"

namespace {

// Prepares `dialog` from `choice` (a non-empty file is preselected when
// `preselect`), runs it and, when confirmed, takes the folder, bank and file
// back. A cancelled run leaves `choice` as it was.
template <class Dialog> bool Ask(Dialog& dialog, BankChoice& choice, bool preselect) {
    dialog.Setup(choice.directory);
    wxComboBox* bankList = dialog.GetBankList();
    // Without its layout (already logged) the dialog has nothing to ask with.
    if (bankList == nullptr)
        return false;
    if (choice.bank >= 0 && choice.bank < static_cast<int32_t>(bankList->GetCount()))
        bankList->SetSelection(choice.bank);
    if (preselect && !choice.file.empty())
        dialog.SetFile(choice.file);
    if (dialog.ShowModal() != 0)
        return false;
    choice.directory = dialog.GetDirectory();
    if (bankList->GetSelection() >= 0)
        choice.bank = bankList->GetSelection();
    choice.file = dialog.GetFile();
    return true;
}

} // namespace

const char* const CBankDialogPrompt::kKeepCopyKey = "/History/KeepCopy";

bool CBankDialogPrompt::AskGetBank(BankChoice& choice) {
    CDialogBankUpload dialog;
    return Ask(dialog, choice, false);
}

bool CBankDialogPrompt::AskSendBank(BankChoice& choice) {
    CDialogBankDownload dialog;
    // "Keep a copy of the bank first" as the user left it last time.
    wxConfigBase* config = wxConfigBase::Get(false);
    auto* keepCopy = wxDynamicCast(dialog.FindWindow(XRCID("ID_CHECKBOX_KEEP_COPY")), wxCheckBox);
    if (keepCopy)
        keepCopy->SetValue(config ? config->ReadBool(kKeepCopyKey, true) : choice.keepCopy);
    if (!Ask(dialog, choice, true))
        return false;
    if (keepCopy) {
        choice.keepCopy = keepCopy->GetValue();
        if (config)
            config->Write(kKeepCopyKey, choice.keepCopy);
    }
    return true;
}
