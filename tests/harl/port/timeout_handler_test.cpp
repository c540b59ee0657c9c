/*
 * Tests a one-shot timer that calls OnTimeout from the event loop. Starting arms it, starting
 * again begins a full new interval, and stopping or destroying it prevents the call. Since the
 * call can come only while events run, WaitFor and RunEventsFor give it a chance to fire, while a
 * plain sleep lets time pass without it.
 */
#include "harl/port/timeout_handler.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "tests/support/wait_for.h"

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// Records the moment of each call, so a test can check both how often and when it fired.
class CCountingTimeout : public Harl::Port::CTimeoutHandler {
public:
    void OnTimeout() override { fired.push_back(Clock::now()); }
    std::vector<Clock::time_point> fired;
};

milliseconds Since(Clock::time_point start, Clock::time_point at) {
    return std::chrono::duration_cast<milliseconds>(at - start);
}

TEST(TimeoutHandler, FiresOnceAfterItsInterval) {
    CCountingTimeout timeout;
    const auto start = Clock::now();
    EXPECT_TRUE(timeout.StartTimeout(200));
    EXPECT_TRUE(timeout.IsRunning());
    ASSERT_TRUE(
        BevraTest::WaitFor("!timeout.fired.empty()", [&] { return !timeout.fired.empty(); }));
    // Ten milliseconds of slack allow for timer granularity. There is no upper bound, because a
    // busy machine may deliver the call late.
    EXPECT_GE(Since(start, timeout.fired[0]), milliseconds(190));
    EXPECT_FALSE(timeout.IsRunning());
    // Twice the interval again: a repeating timer would add a second entry in this time.
    BevraTest::RunEventsFor(milliseconds(400));
    EXPECT_EQ(timeout.fired.size(), 1u) << "one-shot";
}

// Restarting after 150 ms of a 300 ms time-out: it fires once, a full
// interval after the restart (not 300 ms after the first start). No events
// run before the restart, so the first start cannot fire on a busy machine.
TEST(TimeoutHandler, RestartFiresOnceAFullIntervalAfterTheRestart) {
    CCountingTimeout timeout;
    timeout.StartTimeout(300);
    std::this_thread::sleep_for(milliseconds(150));
    ASSERT_TRUE(timeout.fired.empty());
    const auto restart = Clock::now();
    timeout.StartTimeout(300);
    ASSERT_TRUE(
        BevraTest::WaitFor("!timeout.fired.empty()", [&] { return !timeout.fired.empty(); }));
    // An interval still counted from the first start would end about 150 ms after the restart,
    // well short of 290.
    EXPECT_GE(Since(restart, timeout.fired[0]), milliseconds(290));
    BevraTest::RunEventsFor(milliseconds(500));
    EXPECT_EQ(timeout.fired.size(), 1u);
}

TEST(TimeoutHandler, StopOnAStoppedTimerDoesNothing) {
    CCountingTimeout timeout;
    timeout.StopTimeout();
    EXPECT_FALSE(timeout.IsRunning());
    timeout.StartTimeout(100);
    ASSERT_TRUE(
        BevraTest::WaitFor("!timeout.fired.empty()", [&] { return !timeout.fired.empty(); }));
    timeout.StopTimeout(); // already fired
    timeout.StopTimeout();
    EXPECT_FALSE(timeout.IsRunning());
    EXPECT_EQ(timeout.fired.size(), 1u);
    // Still usable afterwards.
    timeout.StartTimeout(100);
    ASSERT_TRUE(
        BevraTest::WaitFor("timeout.fired.size() == 2", [&] { return timeout.fired.size() == 2; }));
}

TEST(TimeoutHandler, StopBeforeItRunsOutPreventsTheCall) {
    CCountingTimeout timeout;
    timeout.StartTimeout(300);
    // Past its time, but with no event run it has not fired yet.
    std::this_thread::sleep_for(milliseconds(400));
    timeout.StopTimeout();
    EXPECT_FALSE(timeout.IsRunning());
    // The time-out was already due when it was stopped. If the stop had left the call pending,
    // these events would deliver it.
    BevraTest::RunEventsFor(milliseconds(500));
    EXPECT_TRUE(timeout.fired.empty());
}

TEST(TimeoutHandler, DestroyingARunningTimerStopsIt) {
    bool fired = false;
    // The flag lives outside the timer, so it can still be read after the timer is gone.
    struct CFlag : Harl::Port::CTimeoutHandler {
        explicit CFlag(bool& target) : flag(target) {}
        void OnTimeout() override { flag = true; }
        bool& flag;
    };
    {
        CFlag timeout(fired);
        timeout.StartTimeout(100);
    }
    BevraTest::RunEventsFor(milliseconds(300));
    EXPECT_FALSE(fired);
}

} // namespace
