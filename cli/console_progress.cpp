/*
 * Turns progress calls into redrawn bar text on a terminal or plain lines elsewhere. SetStatus
 * keeps the newest text in status, and statusHeld says whether it is still owed to the output or
 * to TakeStatus. BeginTransfer has to come before SetProgress for percentages to appear.
 */
#include "cli/console_progress.h"

#include <string>

namespace Cli {

namespace {

constexpr int kBarWidth = 30;

} // namespace

CConsoleProgress::CConsoleProgress(std::FILE* out, bool isTerminal)
    : stream(out), terminal(isTerminal) {
}

void CConsoleProgress::SetStatus(const wxString& text) {
    // Setting the same text again prints nothing, so repeated statuses give one line.
    if (statusHeld && text != status)
        PrintHeldStatus();
    status = text;
    statusHeld = true;
    if (terminal)
        DrawBar();
}

void CConsoleProgress::ShowMessage(const wxString&, const wxString& message, bool information) {
    if (!information)
        error = message;
}

ProgressAnswer CConsoleProgress::SetProgress(float value) {
    percent = static_cast<int>(value);
    if (terminal) {
        // lastTenth starts at -1, so 0% is printed too. After 30%, 37% stays silent and 41%
        // prints; a jump from 9% to 25% prints one line.
        DrawBar();
    } else if (transferring && percent / 10 > lastTenth) {
        lastTenth = percent / 10;
        PrintHeldStatus();
        std::fprintf(stream, "%d%%\n", percent);
        std::fflush(stream);
    }
    if (!cancelRequested)
        return ProgressAnswer::kContinue;
    // The request is used up by one answer, so the next call continues unless cancel is requested
    // again.
    cancelRequested = false;
    return ProgressAnswer::kCancel;
}

void CConsoleProgress::BeginTransfer() {
    transferring = true;
    percent = 0;
    lastTenth = -1;
}

void CConsoleProgress::EndTransfer() {
    transferring = false;
    ++transfersEnded;
}

void CConsoleProgress::Note(const wxString& text) {
    ClearBar();
    std::fprintf(stream, "%s\n", text.utf8_str().data());
    std::fflush(stream);
    if (terminal && statusHeld)
        DrawBar();
}

wxString CConsoleProgress::TakeStatus() {
    ClearBar();
    const wxString text = statusHeld ? status : wxString();
    statusHeld = false;
    return text;
}

wxString CConsoleProgress::TakeError() {
    const wxString text = error;
    error.clear();
    return text;
}

// A status that another one replaced was a step on the way, not the outcome.
void CConsoleProgress::PrintHeldStatus() {
    if (!statusHeld)
        return;
    statusHeld = false;
    if (terminal)
        return;
    std::fprintf(stream, "%s\n", status.utf8_str().data());
    std::fflush(stream);
}

void CConsoleProgress::DrawBar() {
    std::string line = "\r\033[K";
    if (transferring) {
        // Integer division rounds down: 50% fills 15 of 30 cells, 99% fills 29, and only 100%
        // fills the bar.
        const int filled = percent * kBarWidth / 100;
        line += "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "] ";
        char number[8];
        std::snprintf(number, sizeof number, "%3d%% ", percent);
        line += number;
    }
    // One line: a text of several lines shows its first.
    line += status.BeforeFirst('\n').utf8_str().data();
    std::fputs(line.c_str(), stream);
    std::fflush(stream);
    barShown = true;
}

void CConsoleProgress::ClearBar() {
    if (!barShown)
        return;
    std::fputs("\r\033[K", stream);
    std::fflush(stream);
    barShown = false;
}

} // namespace Cli
