// The real main window when the MIDI service itself goes and comes back (a JACK
// server or a PipeWire of the test's own, stopped and started again), and when
// the window is asked to end by a signal.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "app/quit_on_signal.h"
#include "tests/e2e/window_e2e.h"
#include "tests/support/private_midi_service.h"

namespace {

using namespace std::chrono_literals;

const char kServiceGone[] = "The MIDI service went away; waiting for it to come back";

class ServiceE2E : public E2E::WindowE2E {
protected:
    bool Connected() { return frame && Indicator() == "Connected"; }

    void ConnectToTheDrum() {
        ASSERT_NO_FATAL_FAILURE(StartDrum({"--api", "jack"}));
        StoreEmulatorPorts();
        StartWindow();
        ASSERT_TRUE(BevraTest::WaitFor(
            "the handshake", [this] { return Connected(); }, 20s))
            << Status();
    }
};

TEST_F(ServiceE2E, TheWindowSaysTheServiceWentAwayAndFindsTheDrumWhenItIsBack) {
    BevraTest::CPrivateMidiService server;
    ASSERT_TRUE(server.Acquire()) << "no free JACK server name of bevra-test-1..4";
    ASSERT_TRUE(server.Start()) << server.LogPath();
    // Everything from here on (this process, the emulator) uses that server.
    const auto used = server.Use();
    ASSERT_NO_FATAL_FAILURE(ConnectToTheDrum());

    ASSERT_TRUE(server.Stop());
    EXPECT_TRUE(WaitForStatus(kServiceGone, 20s));
    EXPECT_EQ(Indicator(), "Disconnected");
    EXPECT_TRUE(BankCommandsDisabled());
    emulator.Stop();

    // The service first, then the drum, as after a restart of the audio setup.
    ASSERT_TRUE(server.Start()) << server.LogPath();
    BevraTest::RunEventsFor(1s);
    EXPECT_EQ(Status(), kServiceGone);
    ASSERT_TRUE(emulator.Restart({"--api", "jack"})) << emulator.ReadLog();
    EXPECT_TRUE(BevraTest::WaitFor(
        "the drum found again", [this] { return Connected(); }, 30s))
        << Status();
    EXPECT_TRUE(BankCommandsEnabled());

    frame->Destroy();
    EXPECT_TRUE(BevraTest::WaitFor("the window to be destroyed", [this] { return !frame; }));
    emulator.Stop();
    server.Stop();
}

TEST_F(ServiceE2E, TheWindowClosesOnSigtermAndLeavesNoClientBehind) {
    ASSERT_NO_FATAL_FAILURE(ConnectToTheDrum());
    EXPECT_EQ(BevraTest::OwnPortCount(), 2);
    const CQuitOnSignal quit(*wxTheApp);
    std::raise(SIGTERM);
    ASSERT_TRUE(BevraTest::WaitFor(
        "the window to close", [this] { return !frame; }, 10s));
    // Closed, not abandoned: the server holds nothing of ours, so the next
    // client of any program opens at once.
    EXPECT_EQ(BevraTest::OwnPortCount(), 0);
}

} // namespace
