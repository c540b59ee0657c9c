#pragma once
// IProgress on a console: a progress bar with the status on a terminal, plain
// lines (status texts and every tenth of the job) when the output is a file or
// a pipe. The last status is held back: it is the command's outcome, which the
// command prints itself (the completion on stdout, a failure on stderr).
#include <cstdio>
#include <wx/string.h>

#include "harl/ui/progress.h"

namespace Cli {

class CConsoleProgress : public IProgress {
public:
    // Writes to `stream` (stderr); `terminal` chooses the bar.
    CConsoleProgress(std::FILE* stream, bool terminal);

    void SetStatus(const wxString& text) override;
    // Remembers an error for the command; nothing is shown here.
    void ShowMessage(const wxString& caption, const wxString& message, bool information) override;
    ProgressAnswer SetProgress(float percent) override;
    void SetConnected(bool connected) override { isConnected = connected; }
    void BeginTransfer() override;
    void EndTransfer() override;

    // A line of its own between the bar and the outcome, such as a hint.
    void Note(const wxString& text);
    // The next SetProgress answers "cancel", as the window's Cancel button does.
    void RequestCancel() { cancelRequested = true; }
    void ClearCancel() { cancelRequested = false; }

    // Clears the bar and hands over the held-back status, which is then forgotten.
    wxString TakeStatus();
    // The text of the last error message, forgotten once taken.
    wxString TakeError();
    bool IsConnected() const { return isConnected; }
    int GetTransfersEnded() const { return transfersEnded; }

private:
    void PrintHeldStatus();
    void DrawBar();
    void ClearBar();

    std::FILE* stream;
    bool terminal;
    wxString status;
    bool statusHeld = false;
    wxString error;
    int percent = 0;
    int lastTenth = -1;
    bool transferring = false;
    bool barShown = false;
    bool cancelRequested = false;
    bool isConnected = false;
    int transfersEnded = 0;
};

} // namespace Cli
