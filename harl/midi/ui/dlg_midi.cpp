/*
 * Builds the device dialog and moves the choice between its two list boxes and a CMIDISettings.
 * SetSettings fills the dialog's own copy before ShowModal; the transfer to the window then
 * selects the stored names through one CListBoxValidator per list. On OK the transfer back writes
 * the selected texts into that copy, where GetSettings collects them. A list without a selection
 * makes that transfer fail, which keeps the dialog open, and UpdateChooseHint shows why.
 */
#include "harl/midi/ui/dlg_midi.h"

#include "harl/midi/stream.h"

#include <algorithm>
#include <wx/button.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace Harl::MIDI {

namespace {
// Choosing this entry puts its text into the settings as if it were a device name.
const char* const kDisabled = "<Disabled>";
}

// Where to look depends on the system's MIDI service.
const char* const CDlgMIDIBase::kNoDevices =
#if defined(__WINDOWS__)
    "No MIDI devices found. Is the MIDI interface connected and its driver installed?";
#elif defined(__APPLE__)
    "No MIDI devices found. Is the MIDI interface connected? Audio MIDI Setup lists the "
    "devices that macOS knows.";
#else
    "No MIDI devices found. Is the ALSA sequencer or a JACK server running?";
#endif
const char* const CDlgMIDIBase::kChooseBoth =
    "OK needs a choice in both lists (\"<Disabled>\" for none).";

CListBoxValidator::CListBoxValidator(wxString* value_) : value(value_) {
}

CListBoxValidator::CListBoxValidator(const CListBoxValidator& other)
    : wxValidator(other), value(other.value) {
}

// SetValidator stores a clone, not the object passed in; the clone keeps the same pointer and so
// writes to the same string.
wxObject* CListBoxValidator::Clone() const {
    return new CListBoxValidator(*this);
}

// Accepts anything, because a missing selection is caught in TransferFromWindow.
bool CListBoxValidator::Validate(wxWindow*) {
    return true;
}

wxListBox* CListBoxValidator::GetListBox() const {
    return dynamic_cast<wxListBox*>(GetWindow());
}

bool CListBoxValidator::TransferToWindow() {
    wxListBox* list = GetListBox();
    if (list == nullptr || value == nullptr)
        return false;
    // The false asks for a match regardless of case: a stored "usb midi" selects "USB MIDI".
    const int index = list->FindString(*value, false);
    if (index == wxNOT_FOUND)
        return false;
    list->SetSelection(index);
    return true;
}

bool CListBoxValidator::TransferFromWindow() {
    wxListBox* list = GetListBox();
    if (list == nullptr || value == nullptr)
        return false;
    const int index = list->GetSelection();
    if (index == wxNOT_FOUND) {
        // Emptied so that the name from before does not pass for a choice.
        value->clear();
        return false;
    }
    *value = list->GetString(index);
    return true;
}

CDlgMIDIBase::CDlgMIDIBase(wxWindow* parent, wxWindowID id, const wxString& title,
                           const wxPoint& pos, const wxSize& size, long style) {
    settings.Reset();
    // Keeps the controls' command events from travelling on to the parent window.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    Create(parent, id, title, pos, size, style, "dialog");
    CreateControls();
    const std::vector<wxString> inputs = GetInputNames();
    const std::vector<wxString> outputs = GetOutputNames();
    Fill(inputList, inputs);
    Fill(outputList, outputs);
    // With only "<Disabled>" to choose, say what is missing.
    if (inputs.empty() && outputs.empty()) {
        auto* hint = new wxStaticText(this, wxID_ANY, kNoDevices);
        // Index 1 lies between the lists and the button row.
        GetSizer()->Insert(1, hint, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
        GetSizer()->SetSizeHints(this);
    }
    chooseHint = new wxStaticText(this, wxID_ANY, kChooseBoth);
    chooseHint->Hide();
    // Counting from the end puts the line directly above the buttons with or without the other
    // hint: index 1 of two items, or 2 of three.
    GetSizer()->Insert(GetSizer()->GetItemCount() - 1, chooseHint, 0, wxLEFT | wxRIGHT, 10);
    Bind(wxEVT_LISTBOX, &CDlgMIDIBase::OnListSelected, this);
    Centre(wxBOTH);
    // The validators point into this dialog's settings member, so SetSettings can assign to it
    // later without binding them again.
    inputList->SetValidator(CListBoxValidator(&settings.inName));
    outputList->SetValidator(CListBoxValidator(&settings.outName));
    // A list box that gets the focus first selects its first entry by itself,
    // which would hide that the stored name was not found.
    FindWindow(wxID_OK)->SetFocus();
}

void CDlgMIDIBase::CreateControls() {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    top->Add(columns, 1, wxEXPAND | wxALL, 5);

    auto* inColumn = new wxBoxSizer(wxVERTICAL);
    columns->Add(inColumn, 1, wxEXPAND | wxALL, 5);
    inColumn->Add(new wxStaticText(this, wxID_STATIC, "MIDI in"), 0, wxALL, 5);
    inputList =
        new wxListBox(this, ID_INPUTS, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
    inColumn->Add(inputList, 1, wxEXPAND, 0);

    auto* outColumn = new wxBoxSizer(wxVERTICAL);
    columns->Add(outColumn, 1, wxEXPAND | wxALL, 5);
    outColumn->Add(new wxStaticText(this, wxID_STATIC, "MIDI out"), 0, wxALL, 5);
    outputList =
        new wxListBox(this, ID_OUTPUTS, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
    outColumn->Add(outputList, 1, wxEXPAND, 0);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT, 5);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    buttons->Add(ok, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    SetSizer(top);
}

// "<Disabled>" is entry 0 and the devices follow from 1; PreselectOnlyDevice relies on that order.
void CDlgMIDIBase::Fill(wxListBox* list, const std::vector<wxString>& names) {
    list->Clear();
    list->Append(kDisabled);
    for (const wxString& name : names)
        list->Append(name);
}

void CDlgMIDIBase::SetSettings(const Harl::Port::CMIDISettings& from) {
    settings = from;
}

void CDlgMIDIBase::GetSettings(Harl::Port::CMIDISettings& to) const {
    to = settings;
}

// Two entries mean "<Disabled>" and one device, which is at index 1. An existing selection,
// "<Disabled>" included, is left alone.
void CDlgMIDIBase::PreselectOnlyDevice(wxListBox* list) {
    if (list->GetSelection() == wxNOT_FOUND && list->GetCount() == 2)
        list->SetSelection(1);
}

void CDlgMIDIBase::UpdateChooseHint() {
    const bool incomplete =
        inputList->GetSelection() == wxNOT_FOUND || outputList->GetSelection() == wxNOT_FOUND;
    if (chooseHint->IsShown() == incomplete)
        return;
    chooseHint->Show(incomplete);
    // The whole line fits: the dialog grows where its size is too small.
    const wxSize needed = GetSizer()->ComputeFittingWindowSize(this);
    const wxSize size = GetSize();
    // Each dimension only grows: a 400 by 200 dialog that needs 430 by 180 becomes 430 by 200.
    if (needed.x > size.x || needed.y > size.y)
        SetSize(wxSize(std::max(needed.x, size.x), std::max(needed.y, size.y)));
    Layout();
}

void CDlgMIDIBase::OnListSelected(wxCommandEvent& event) {
    UpdateChooseHint();
    event.Skip();
}

bool CDlgMIDIBase::TransferDataToWindow() {
    bool transferred = false;
    {
        wxLogNull quiet;
        transferred = wxDialog::TransferDataToWindow();
    }
    // Where the stored choice is not found, the only device a list offers is
    // the only sensible choice.
    PreselectOnlyDevice(inputList);
    PreselectOnlyDevice(outputList);
    // Called by hand after the preselection, since SetSelection sends no wxEVT_LISTBOX that would
    // reach OnListSelected.
    UpdateChooseHint();
    return transferred;
}

// The standard OK handling closes the dialog only when this returns true.
bool CDlgMIDIBase::TransferDataFromWindow() {
    bool transferred = false;
    {
        wxLogNull quiet;
        transferred = wxDialog::TransferDataFromWindow();
    }
    UpdateChooseHint();
    return transferred;
}

int CDlgMIDIBase::ShowModal() {
    Centre(wxBOTH);
    return wxDialog::ShowModal();
}

// CDlgMIDIBase and CDlgMIDIBaseWrap declare no class information of their own, so the base named
// here resolves to what they inherit from wxDialog.
wxIMPLEMENT_CLASS(CDlgMIDI, CDlgMIDIBaseWrap);

wxBEGIN_EVENT_TABLE(CDlgMIDI, CDlgMIDIBaseWrap)
wxEND_EVENT_TABLE()

CDlgMIDI::CDlgMIDI(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                   const wxSize& size, long style)
    : CDlgMIDIBaseWrap(parent, id, title, pos, size, style) {
}

} // namespace Harl::MIDI
