#include "cli/event_loop.h"

#include <csignal>
#include <wx/app.h>
#include <wx/evtloop.h>

namespace Cli {

namespace {

volatile std::sig_atomic_t interrupts = 0;

void OnInterrupt(int) {
    interrupts = interrupts + 1;
}

// Short enough for Ctrl+C to feel immediate.
constexpr unsigned long kWaitMs = 50;

} // namespace

void InstallInterruptHandler() {
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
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
