#include "dialogs/bank_dialog_prompt.h"

#include <wx/combobox.h>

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

bool CBankDialogPrompt::AskGetBank(BankChoice& choice) {
    CDialogBankUpload dialog;
    return Ask(dialog, choice, false);
}

bool CBankDialogPrompt::AskSendBank(BankChoice& choice) {
    CDialogBankDownload dialog;
    return Ask(dialog, choice, true);
}
