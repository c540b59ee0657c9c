#pragma once
// Which bank of the drum a bank window reads to compare with: the eight banks
// all in view at once, the proposed one chosen.
#include <cstdint>
#include <wx/dialog.h>

class wxRadioBox;

class CDialogDrumBank : public wxDialog {
public:
    // Over `parent`, with bank index `proposed` (0 to 7) chosen.
    CDialogDrumBank(wxWindow* parent, int32_t proposed);

    // The chosen bank index, 0 to 7.
    int32_t GetBank() const;
    wxRadioBox* GetBanks() const { return banks; }

private:
    wxRadioBox* banks = nullptr;
};
