#pragma once
// While a bank of the drum is read for a look at it: which bank, how far, and
// Cancel. Like the toolkit's progress dialog it disables every other window and
// handles events itself until the read has ended; the read ends it, not a button.
#include <cstdint>
#include <functional>
#include <wx/dialog.h>

class wxButton;
class wxGauge;
class wxStaticText;

class CDialogDrumRead : public wxDialog {
public:
    CDialogDrumRead(wxWindow* parent, int32_t bank);

    // Shows the dialog and handles events until `finished` holds; then hides it.
    void RunUntil(const std::function<bool()>& finished);
    // Moves the gauge to `percent` (0 to 100).
    void SetPercent(float percent);
    // Whether Cancel was pressed since the last call.
    bool TakeCancel();
    // Cancel as the button, Escape and the close box do it.
    void Cancel();

    wxGauge* GetGauge() const { return gauge; }

private:
    wxStaticText* text = nullptr;
    wxGauge* gauge = nullptr;
    wxButton* cancelButton = nullptr;
    bool cancelled = false;
};
