#include "cli/event_loop.h"

#include <atomic>
#include <csignal>
#include <wx/app.h>
#include <wx/evtloop.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace Cli {

namespace {

// Lock-free, so safe in a signal handler and from the console's control thread.
std::atomic<int> interrupts{0};

void OnInterrupt(int) {
    interrupts.fetch_add(1);
}

#ifdef _WIN32
// Runs on a thread of its own that the console starts for Ctrl+C or Ctrl+Break.
BOOL WINAPI OnConsoleControl(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT)
        return FALSE;
    OnInterrupt(0);
    return TRUE;
}
#endif

// Short enough for Ctrl+C to feel immediate.
constexpr unsigned long kWaitMs = 50;

} // namespace

void InstallInterruptHandler() {
#ifdef _WIN32
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
#else
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // A closed terminal or a polite kill ends the job as Ctrl+C does, so the
    // MIDI clients are closed and the work folder goes.
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signalNumber, &action, nullptr);
#endif
}

int GetInterrupts() {
    return interrupts;
}

void RunEventsOnce() {
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
        loop->DispatchTimeout(kWaitMs);
    if (wxTheApp)
        wxTheApp->ProcessPendingEvents();
}

} // namespace Cli
