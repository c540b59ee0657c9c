#pragma once
// IProgress: what the main window offers to whoever runs the connection and
// the bank jobs: status line, messages, progress with the user's Cancel, the
// connection indicator and the transfer state. Implemented by CFrmMain; never
// owned.
#include <cstdint>
#include <wx/string.h>

// What SetProgress passes on from the user.
enum class ProgressAnswer : int32_t {
    kContinue = 0,
    kCancel = 1, // the user asked to cancel; reported once
};

class IProgress {
public:
    virtual ~IProgress() = default;

    // Shows the text in the status line.
    virtual void SetStatus(const wxString& text) = 0;
    // Modal message box; information icon when information is true, else the error icon.
    virtual void ShowMessage(const wxString& caption, const wxString& message,
                             bool information) = 0;
    // Moves the gauge and passes on the user's Cancel.
    virtual ProgressAnswer SetProgress(float percent) = 0;
    // Shows the indicator and enables the commands that fit the state.
    virtual void SetConnected(bool connected) = 0;
    // A job starts: only Cancel stays usable.
    virtual void BeginTransfer() = 0;
    // The job ended: commands back, Cancel off.
    virtual void EndTransfer() = 0;
};
