#pragma once
// IDrumBankSource: a bank of the connected drum, read for a window that shows
// banks. Whoever holds the drum's connection answers (the main window); the
// window that asks never reaches the drum itself. Never owned.
#include <cstdint>
#include <wx/string.h>

class CBankSlots;
class wxWindow;

enum class DrumReadResult {
    kRead,        // the slots hold the bank as the drum has it
    kUnavailable, // nothing asked of the drum: none connected, or a job runs
    kCancelled,   // the user cancelled the read
    kFailed,      // the read failed or was refused
};

// Fixed English name of a result, for logs and tests.
inline const char* GetDrumReadResultName(DrumReadResult result) {
    switch (result) {
    case DrumReadResult::kRead:
        return "read";
    case DrumReadResult::kUnavailable:
        return "unavailable";
    case DrumReadResult::kCancelled:
        return "cancelled";
    case DrumReadResult::kFailed:
        return "failed";
    }
    return "unknown";
}

class IDrumBankSource {
public:
    virtual ~IDrumBankSource() = default;

    // Why no bank can be read now (no drum connected, a job running); empty
    // when one can.
    virtual wxString WhyNoDrumBank() const = 0;
    // Reads bank index `bank` (0 to 7) into `slots`, showing its progress with
    // Cancel over `parent`, and returns when the read has ended. Only reads: the
    // drum and the bank history stay as they were, and no bank file is left
    // behind. `error` says why on kUnavailable and kFailed.
    virtual DrumReadResult ReadDrumBank(wxWindow* parent, int32_t bank, CBankSlots& slots,
                                        wxString& error) = 0;
    // The bank index (0 to 7) the last bank job worked on, proposed for a read.
    virtual int32_t GetLastJobBank() const = 0;
};
