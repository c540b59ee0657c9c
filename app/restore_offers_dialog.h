#pragma once
// The restores on offer, one line per bank: what each brings back, with Restore
// (the chosen bank, on its own drum) and Dismiss (the offer goes, its copy stays
// in the bank history). Opened from the main window's notice; made on the
// caller's stack.
#include <cstdint>
#include <vector>
#include <wx/dialog.h>

#include "app/restore_offers.h"

class wxButton;
class wxListBox;
class wxStaticText;

namespace File {
class CBankHistory;
}

// What restoring `offer` brings back: "Bank 6 as it was at 2026-12-18 01:42:51
// (44 programs; history entry 17)", or why its copy cannot be read.
wxString OfferBringsBack(const RestoreOffer& offer, File::CBankHistory& history);

class CDialogRestoreOffers : public wxDialog {
public:
    // The drum that is open now, on MIDI ports `in` and `out` (empty when none),
    // and whether a job may start on it (connected, nothing running): an offer
    // can be restored only then and only on its own drum. Dismiss retires offers
    // from `offers` at once; neither `offers` nor `history` is owned.
    CDialogRestoreOffers(wxWindow* parent, CRestoreOffers& offers, File::CBankHistory& history,
                         const wxString& in, const wxString& out, bool canRun);

    // ShowModal gives wxID_OK when the user chose Restore; the chosen offer then.
    const RestoreOffer& GetChosen() const { return chosen; }
    // The lines as shown, in the order of the offers.
    wxListBox* GetList() const { return list; }
    // Selects line `row` as a click would.
    void Select(int row);

private:
    void Fill();
    void UpdateButtons();
    const RestoreOffer* Selected() const;
    // Why `offer` cannot be restored now; empty when it can.
    wxString WhyNot(const RestoreOffer& offer) const;

    CRestoreOffers& offers;
    File::CBankHistory& history;
    wxString input;
    wxString output;
    bool canRun;
    RestoreOffer chosen;
    wxListBox* list = nullptr;
    wxStaticText* reason = nullptr;
    wxButton* restoreButton = nullptr;
    wxButton* dismissButton = nullptr;
};
