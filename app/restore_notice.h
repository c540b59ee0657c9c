#pragma once
// A restore offered after a Send or Restore ended while it was overwriting a
// bank: which drum it belongs to and which history entry brings the bank back.
// It outlives the program in the settings store until the user restores or
// dismisses it.
#include <cstdint>
#include <wx/string.h>

class wxConfigBase;

struct RestoreNotice {
    wxString input; // the drum's MIDI ports when the bank was overwritten
    wxString output;
    int32_t bank = -1; // bank index 0 to 7
    long entry = 0;    // history entry with the bank as it was; 0: no offer

    bool Any() const { return entry != 0; }
    // Whether the drum on ports `in` and `out` is the one this offer belongs to.
    bool IsFor(const wxString& in, const wxString& out) const {
        return in == input && out == output;
    }
    // "Bank 6 is partly overwritten: File > Bank History… restores it"
    wxString Text() const;
};

// The stored offer; one without entry when none is stored.
RestoreNotice LoadRestoreNotice(wxConfigBase* config);
// Stores `notice`; one without entry removes the stored one.
void SaveRestoreNotice(wxConfigBase* config, const RestoreNotice& notice);
