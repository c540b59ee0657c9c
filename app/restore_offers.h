#pragma once
// The restores on offer: one for every bank of a drum whose Send or Restore was
// cut short while it was overwriting the bank, naming the history entry that
// brings the bank back. Each outlives the program in the settings store until
// the user restores or dismisses it, or a later job completes into its bank.
#include <cstdint>
#include <vector>
#include <wx/string.h>

class wxConfigBase;

struct RestoreOffer {
    wxString input; // the drum's MIDI ports when the bank was overwritten
    wxString output;
    int32_t bank = -1; // bank index 0 to 7
    long entry = 0;    // history entry with the bank as it was

    // Whether the drum on ports `in` and `out` is the one this offer belongs to.
    bool IsFor(const wxString& in, const wxString& out) const {
        return in == input && out == output;
    }
    bool operator==(const RestoreOffer& other) const {
        return input == other.input && output == other.output && bank == other.bank &&
               entry == other.entry;
    }
};

class CRestoreOffers {
public:
    // The settings group, one numbered subgroup per offer.
    static const char* const kGroup; // "/RestoreOffers"

    // Reads the offers stored in `config`; none without one. Not owned; every
    // change is written to it at once.
    explicit CRestoreOffers(wxConfigBase* config);

    // Keeps the offer for the bank of `offer`. A bank of that drum that has one
    // already keeps it: it brings the bank back as it was before the first job
    // that was cut short, which is what the user had. Returns the offer that stands.
    RestoreOffer Keep(const RestoreOffer& offer);
    // The offer for bank index `bank` of the drum on `in` and `out`; null when none.
    const RestoreOffer* Find(const wxString& in, const wxString& out, int32_t bank) const;
    // Drops that offer (restored, dismissed, or the bank overwritten on purpose since);
    // false when there was none.
    bool Retire(const wxString& in, const wxString& out, int32_t bank);

    // By bank, then by drum.
    const std::vector<RestoreOffer>& GetAll() const { return offers; }
    bool Empty() const { return offers.empty(); }
    // "Bank 6 is partly overwritten", "Banks 1 and 6 are partly overwritten",
    // "Banks 1, 3 and 6 ..."; empty without offers.
    wxString Text() const;

private:
    void Save() const;

    wxConfigBase* config;
    std::vector<RestoreOffer> offers;
};
