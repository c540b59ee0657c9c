#pragma once
// IBankPrompt: what a bank command of the engine asks of the user before its
// job starts: the bank and the bank archive. The window answers through the
// bank dialogs (CBankDialogPrompt, which the window owns), which start from the
// folder and bank of their last confirmed answer; bevra-bank asks nothing and
// hands its arguments to the bank manager itself. Never owned by the engine.
#include <cstdint>
#include <optional>
#include <wx/string.h>

// A confirmed answer to a bank prompt.
struct BankChoice {
    wxString file;        // the bank archive's full path
    int32_t bank = 0;     // bank index 0 to 7
    bool keepCopy = true; // Send Bank: fetch the bank into the bank history first
};

class IBankPrompt {
public:
    virtual ~IBankPrompt() = default;

    // Get Bank: which bank to fetch and which archive to write; none when the
    // user cancelled.
    virtual std::optional<BankChoice> AskGetBank() = 0;
    // Send Bank: which archive to send (`preselected` when not empty) and which
    // bank to overwrite; none when the user cancelled.
    virtual std::optional<BankChoice> AskSendBank(const wxString& preselected) = 0;
};
