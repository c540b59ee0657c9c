#pragma once
// IBankPrompt: what a bank command of the engine asks of the user before its
// job starts: the bank and the bank archive. The window answers through the
// bank dialogs (CBankDialogPrompt, which the window owns); bevra-bank asks
// nothing and hands its arguments to the bank manager itself. Never owned by
// the engine.
#include <cstdint>
#include <wx/string.h>

// One answer to a bank prompt. On entry it holds what the prompt starts from
// (folder, bank and, for Send Bank, a preselected archive); on a confirmed
// answer, what the user chose.
struct BankChoice {
    wxString directory;   // folder that the file choice starts in
    wxString file;        // the bank archive's full path
    int32_t bank = 0;     // bank index 0 to 7
    bool keepCopy = true; // Send Bank: fetch the bank into the bank history first
};

class IBankPrompt {
public:
    virtual ~IBankPrompt() = default;

    // Get Bank: which bank to fetch and which archive to write. False when
    // the user cancelled; `choice` is then left as it was.
    virtual bool AskGetBank(BankChoice& choice) = 0;
    // Send Bank: which archive to send and which bank to overwrite. A
    // non-empty `choice.file` is preselected. False when the user cancelled.
    virtual bool AskSendBank(BankChoice& choice) = 0;
};
