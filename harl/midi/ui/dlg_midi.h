#pragma once
// The MIDI setup dialog: the input and output devices by product name, each
// list headed by "<Disabled>". Built in code.
#include "harl/port/midi_settings.h"

#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/validate.h>

class wxStaticText;

namespace Harl::MIDI {

// Binds one list box to one string owned by someone else.
class CListBoxValidator : public wxValidator {
public:
    explicit CListBoxValidator(wxString* value);
    CListBoxValidator(const CListBoxValidator& other);

    wxObject* Clone() const override;
    bool Validate(wxWindow* parent) override;
    // Selects the item that equals the string, ignoring letter case; false
    // (and nothing changed) when there is none.
    bool TransferToWindow() override;
    // The selected item's text; without a selection the string is emptied
    // and the result is false.
    bool TransferFromWindow() override;

private:
    wxListBox* GetListBox() const;

    wxString* value;
};

class CDlgMIDIBase : public wxDialog {
public:
    enum { ID_DIALOG = 10000, ID_INPUTS = 10001, ID_OUTPUTS = 10002 };

    CDlgMIDIBase(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                 const wxSize& size, long style);

    void SetSettings(const Harl::Port::CMIDISettings& settings);
    void GetSettings(Harl::Port::CMIDISettings& settings) const;

    // A validator that finds nothing stops the transfer; that is expected
    // here and no business of the toolkit's log.
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    // Centred over the parent where it is at that moment: a window manager
    // may have placed the main window only after this dialog was made.
    int ShowModal() override;

    // "No MIDI devices found. ..." with where to look on this system.
    static const char* const kNoDevices;
    // Shown while a list has no selection, since OK then does nothing.
    static const char* const kChooseBoth;

protected:
    Harl::Port::CMIDISettings settings;
    wxListBox* inputList = nullptr;
    wxListBox* outputList = nullptr;

private:
    void CreateControls();
    static void Fill(wxListBox* list, const std::vector<wxString>& names);
    // Selects the one device of a list that offers nothing else but "<Disabled>".
    static void PreselectOnlyDevice(wxListBox* list);
    // Shows kChooseBoth exactly while a list has no selection.
    void UpdateChooseHint();
    void OnListSelected(wxCommandEvent& event);

    wxStaticText* chooseHint = nullptr;
};

class CDlgMIDIBaseWrap : public CDlgMIDIBase {
public:
    using CDlgMIDIBase::CDlgMIDIBase;
};

class CDlgMIDI : public CDlgMIDIBaseWrap {
public:
    static constexpr long kStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER;

    CDlgMIDI(wxWindow* parent, wxWindowID id = ID_DIALOG, const wxString& title = "MIDI Interfaces",
             const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 200),
             long style = kStyle);

private:
    wxDECLARE_CLASS(CDlgMIDI);
    wxDECLARE_EVENT_TABLE();
};

} // namespace Harl::MIDI
