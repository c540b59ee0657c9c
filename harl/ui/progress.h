#pragma once
// IProgress: what a front end offers to whoever runs the connection and the
// bank jobs: status line, messages, progress with the user's Cancel, the
// connection indicator and the transfer state. The window (CFrmMain) shows them
// in its status bar, message boxes, gauge and indicator; bevra-bank
// (Cli::CConsoleProgress) on the console. Never owned by the engine or the jobs.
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
    // A message for the user (the window: a modal message box), information when
    // `information` is true, else an error.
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
