/*
 * Shows the progress of a drum read while running a nested event loop, so RunUntil blocks its
 * caller yet the window still repaints and takes clicks. A timer polls the caller's `finished` and
 * leaves the loop once it holds. Cancelling only sets a flag that is collected with TakeCancel;
 * the dialog stays up until `finished` is true.
 */
#include "dialogs/dialog_drum_read.h"

#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "pexa/bank/bank_numbers.h"

namespace {

// How often the read is asked whether it has ended.
constexpr int kCheckMs = 50;

// A timer that runs a function.
class CCheckTimer : public wxTimer {
public:
    explicit CCheckTimer(std::function<void()> check_) : check(std::move(check_)) {}
    void Notify() override { check(); }

private:
    std::function<void()> check;
};

} // namespace

CDialogDrumRead::CDialogDrumRead(wxWindow* parent, int32_t bank)
    : wxDialog(parent, wxID_ANY, "Compare With Drum Bank", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX) {
    SetName("ID_DIALOG_DRUM_READ");
    auto* column = new wxBoxSizer(wxVERTICAL);
    text = new wxStaticText(
        this, wxID_ANY,
        wxString::Format("Reading Bank %d from the drum...", Pexa::Bank::ShownBankNumber(bank)));
    text->SetName("ID_STATIC_DRUM_READ");
    column->Add(text, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, FromDIP(12));
    gauge = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, FromDIP(wxSize(320, -1)));
    gauge->SetName("ID_GAUGE_DRUM_READ");
    column->Add(gauge, 0, wxEXPAND | wxALL, FromDIP(12));
    cancelButton = new wxButton(this, wxID_CANCEL, "Cancel");
    column->Add(cancelButton, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(12));
    SetSizerAndFit(column);
    CentreOnParent();
    cancelButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Cancel(); });
    // The read ends the dialog; closing it asks the read to stop.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        // A veto tells the closer that the window stays; as the event is not skipped, the default
        // close handling does not run either.
        if (event.CanVeto())
            event.Veto();
        Cancel();
    });
}

void CDialogDrumRead::RunUntil(const std::function<bool()>& finished) {
    // A read that has already ended returns before the dialog flashes up or a loop starts.
    if (finished())
        return;
    Show();
    // Disables the other top-level windows until this object goes out of scope, on return.
    wxWindowDisabler others(this);
    wxGUIEventLoop loop;
    CCheckTimer check([&] {
        if (finished() && loop.IsRunning())
            loop.Exit();
    });
    check.Start(kCheckMs);
    loop.Run();
    check.Stop();
    Hide();
}

void CDialogDrumRead::SetPercent(float percent) {
    // The cast drops the fraction, so 99.9 shows as 99; -5 becomes 0 and 130 becomes 100.
    int value = static_cast<int>(percent);
    if (value < 0)
        value = 0;
    if (value > gauge->GetRange())
        value = gauge->GetRange();
    gauge->SetValue(value);
}

void CDialogDrumRead::Cancel() {
    // The button stays disabled after the first cancel, so a later one is ignored even when
    // TakeCancel has cleared the flag.
    if (cancelled || !cancelButton->IsEnabled())
        return;
    cancelled = true;
    // The program under way is answered first.
    cancelButton->Disable();
    text->SetLabel("Cancelling...");
}

bool CDialogDrumRead::TakeCancel() {
    const bool was = cancelled;
    cancelled = false;
    return was;
}
