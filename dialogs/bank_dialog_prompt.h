#pragma once
// The window's answer to a bank prompt: the bank dialogs, run modally over
// the main window.
#include "harl/ui/bank_prompt.h"

class CBankDialogPrompt : public IBankPrompt {
public:
    // The setting that remembers "Keep a copy of the bank first".
    static const char* const kKeepCopyKey; // "/History/KeepCopy"

    bool AskGetBank(BankChoice& choice) override;
    bool AskSendBank(BankChoice& choice) override;
};
