#pragma once
// Runs the toolkit's event loop until a condition holds or a deadline passes.
// Tests poll with it instead of trusting a single wxYield(); timers, posted
// events and window events all get their turn.
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <wx/app.h>
#include <wx/evtloop.h>

namespace BevraTest {

// The test mains keep one loop active for the whole run; a loop is made here
// only for a caller that runs without one. True when the condition held.
template <typename Condition>
bool RunEventsUntil(Condition condition, std::chrono::milliseconds deadline) {
    std::unique_ptr<wxEventLoop> ownLoop;
    std::unique_ptr<wxEventLoopActivator> activator;
    if (!wxEventLoopBase::GetActive()) {
        ownLoop = std::make_unique<wxEventLoop>();
        activator = std::make_unique<wxEventLoopActivator>(ownLoop.get());
    }
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        wxEventLoopBase::GetActive()->DispatchTimeout(5);
        if (wxTheApp)
            wxTheApp->ProcessPendingEvents();
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
    }
}

// Runs the event loop until `condition` holds; on time-out the failure names
// `what` was awaited, so ASSERT_TRUE(WaitFor(...)) says which wait failed.
template <typename Condition>
testing::AssertionResult WaitFor(const std::string& what, Condition condition,
                                 std::chrono::milliseconds deadline = std::chrono::seconds(5)) {
    if (RunEventsUntil(condition, deadline))
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "timed out after " << deadline.count() << " ms waiting for " << what;
}

// Lets the event loop run for a while, for checks that something does NOT happen.
inline void RunEventsFor(std::chrono::milliseconds span) {
    RunEventsUntil([] { return false; }, span);
}

} // namespace BevraTest
