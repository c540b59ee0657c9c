/*
 * Builds a small modal question in code, without a layout entry, and reports the chosen radio
 * button as a bank index. The buttons are added in index order from 0, so the selection needs no
 * translation; only the label goes through ShownBankNumber. OK and Cancel use the standard ids, so
 * ShowModal's result tells whether GetBank is an answer.
 */
#include "dialogs/dialog_drum_bank.h"

#include <wx/arrstr.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "pexa/bank/bank_numbers.h"

CDialogDrumBank::CDialogDrumBank(wxWindow* parent, int32_t proposed)
    : wxDialog(parent, wxID_ANY, "Compare With Drum Bank") {
    SetName("ID_DIALOG_DRUM_BANK");
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(
        new wxStaticText(this, wxID_ANY, "Which bank of the drum should be read and compared?"), 0,
        wxLEFT | wxRIGHT | wxTOP, FromDIP(12));
    wxArrayString names;
    for (int32_t bank = 0; bank < Pexa::Bank::kBankCount; ++bank)
        names.Add(wxString::Format("Bank %d", Pexa::Bank::ShownBankNumber(bank)));
    // Two columns of four: every bank in view, no list to scroll.
    banks = new wxRadioBox(this, wxID_ANY, "Bank", wxDefaultPosition, wxDefaultSize, names, 4,
                           wxRA_SPECIFY_ROWS);
    banks->SetName("ID_RADIOBOX_DRUM_BANK");
    // An index outside the list, such as -1 or one equal to kBankCount, leaves the radio box at
    // its initial choice.
    if (proposed >= 0 && proposed < Pexa::Bank::kBankCount)
        banks->SetSelection(proposed);
    column->Add(banks, 0, wxEXPAND | wxALL, FromDIP(12));
    column->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0,
                wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(12));
    SetSizerAndFit(column);
    CentreOnParent();
}

int32_t CDialogDrumBank::GetBank() const {
    return banks->GetSelection();
}
