#pragma once
// The window's answer to a bank prompt: the bank dialogs, run modally over
// the main window. It keeps the folder and bank of the last confirmed answer
// for the next dialog of either kind, whichever engine asks.
#include <functional>

#include "harl/ui/bank_prompt.h"

class CBankDialogPrompt : public IBankPrompt {
public:
    // The setting that remembers "Keep a copy of the bank first".
    static const char* const kKeepCopyKey; // "/History/KeepCopy"
    // The setting that remembers the bank of the last job for the next start.
    static const char* const kLastBankKey; // "/Bank/LastBank"

    // `startFolder` is where the first file choice starts; an empty one lets the
    // dialogs start in their default folder.
    explicit CBankDialogPrompt(const wxString& startFolder = wxString(), int32_t startBank = 0);

    std::optional<BankChoice> AskGetBank() override;
    std::optional<BankChoice> AskSendBank(const wxString& preselected) override;

    // What the next dialog starts from: the folder and bank of the last
    // confirmed answer that named a file, the starting ones before.
    const wxString& GetFolder() const { return folder; }
    int32_t GetBank() const { return bank; }

    // A job runs on bank index `bank`: the next dialog starts from it, also after
    // a restart (kept in the settings).
    void RememberBank(int32_t jobBank);
    // The bank the last job ran on, as the settings keep it; 0 without one.
    static int32_t RememberedBank();

    // Asked once a Send's dialog is confirmed, with the bank it names: false
    // takes the answer back, as if the user had cancelled.
    void SetSendCheck(std::function<bool(int32_t bank)> check) { sendCheck = std::move(check); }

private:
    template <class Dialog> std::optional<BankChoice> Ask(Dialog& dialog, const wxString& file);

    wxString folder;
    int32_t bank = 0;
    std::function<bool(int32_t bank)> sendCheck;
};
