// The real main window against the drum emulator on the running MIDI service
// (JACK in CI): start-up, the handshake's outcomes, Test Connection and the
// first start without stored ports.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "harl/midi/ui/dlg_midi.h"
#include "tests/e2e/window_e2e.h"
#include "tests/support/modal_dialog.h"

namespace {

using namespace std::chrono_literals;
using E2E::Contains;

const char* const kQryVersionSpec = "F0 33 7F 7F 07 00 06 00 7F F7";
const char* const kQryProtocol = "F0 33 7F 7F 07 00 02 3A F7";
const char* const kHandshaking = "Handshaking...";
const char* const kReady = "Ready to roll";
const char* const kNoReply = "No reply from drum. Please check MIDI setup.";
const char* const kTooOld = "The OS in your drum is too old. Please upgrade.";
const char* const kSelectPorts = "Please select MIDI ports to get started";

class ConnectionE2E : public E2E::WindowE2E {
protected:
    // The frames `drum` received, a frame sent again at once counted once: a
    // reply held up on a busy machine rightly makes the program ask again.
    static std::vector<std::string> Queries(const E2E::CEmulatorProcess& drum) {
        std::vector<std::string> queries;
        for (const std::string& frame : drum.Frames("recv "))
            if (queries.empty() || queries.back() != frame)
                queries.push_back(frame);
        return queries;
    }
    void ExpectConnected() {
        EXPECT_EQ(Indicator(), "Connected");
        EXPECT_TRUE(ConnectedPicture());
        EXPECT_TRUE(MidiCommandsEnabled());
        EXPECT_TRUE(BankCommandsEnabled());
    }
    void ExpectDisconnected() {
        EXPECT_EQ(Indicator(), "Disconnected");
        EXPECT_FALSE(ConnectedPicture());
        EXPECT_TRUE(MidiCommandsEnabled());
        EXPECT_TRUE(BankCommandsDisabled());
    }
};

TEST_F(ConnectionE2E, StoredPortsConnectToTheDrum) {
    StartDrum({});
    StoreEmulatorPorts();
    StartWindow();
    // The first query is out; its reply has not been processed yet.
    EXPECT_EQ(Status(), kHandshaking);
    EXPECT_EQ(Indicator(), "Disconnected");

    ASSERT_TRUE(WaitForStatus(kReady)) << Status();
    ExpectConnected();
    // The manager's frames, byte for byte as the drum received them.
    const std::vector<std::string> received = Queries(emulator);
    ASSERT_EQ(received.size(), 2u) << emulator.ReadLog();
    EXPECT_EQ(received[0], kQryVersionSpec);
    EXPECT_EQ(received[1], kQryProtocol);
    // SIGTERM ends the emulator cleanly, ports closed.
    EXPECT_EQ(emulator.Stop(), 0);
    EXPECT_NE(emulator.ReadLog().find("\nstopped\n"), std::string::npos);
}

TEST_F(ConnectionE2E, SilentDrumTimesOutAfterFiveSeconds) {
    StartDrum({"--silent"});
    StoreEmulatorPorts();
    const auto start = std::chrono::steady_clock::now();
    StartWindow();
    EXPECT_EQ(Status(), kHandshaking);
    ASSERT_TRUE(WaitForStatus(kNoReply, 10s)) << Status();
    // The time-out cannot run out early (lower bound only).
    EXPECT_GE(std::chrono::steady_clock::now() - start, 4900ms);
    ExpectDisconnected();
    // The query was sent again within the 5 s, and nothing else.
    const std::vector<std::string> received = emulator.Frames("recv ");
    EXPECT_GT(received.size(), 1u);
    EXPECT_EQ(std::count(received.begin(), received.end(), kQryVersionSpec),
              static_cast<std::ptrdiff_t>(received.size()));
    EXPECT_TRUE(emulator.Frames("send ").empty());
}

// How the handshake ends with a drum that the emulator's options make.
struct HandshakeCase {
    const char* name;
    std::vector<std::string> drum;
    const char* status;
    bool connected;
    // A fault of the link the drum's log must show first ("fault lost-reply").
    const char* fault;
    std::chrono::seconds wait;
};

class HandshakeOutcomeE2E : public ConnectionE2E,
                            public ::testing::WithParamInterface<HandshakeCase> {};

TEST_P(HandshakeOutcomeE2E, EndsAsTheDrumAllows) {
    const HandshakeCase& c = GetParam();
    StartDrum(c.drum);
    StoreEmulatorPorts();
    StartWindow();
    ASSERT_TRUE(WaitForStatus(c.status, c.wait)) << Status();
    if (c.fault != nullptr) {
        EXPECT_FALSE(emulator.Frames(c.fault).empty()) << emulator.ReadLog();
    }
    if (c.connected)
        ExpectConnected();
    else
        ExpectDisconnected();
}

const HandshakeCase kHandshakeCases[] = {
    // Lost frames are asked for again; the seed loses the first reply.
    {"LostFramesAreAskedForAgain",
     {"--lose-requests", "20", "--lose-replies", "20", "--fault-seed", "3"},
     kReady,
     true,
     "fault lost-",
     std::chrono::seconds(20)},
    {"OldDrumOsIsRefused",
     {"--dump-version", "2"},
     kTooOld,
     false,
     nullptr,
     std::chrono::seconds(10)},
    {"DrumWithoutProgramDumpIsRefused",
     {"--no-dump"},
     kTooOld,
     false,
     nullptr,
     std::chrono::seconds(10)},
    {"UnrequestedReplyDoesNotStopIt",
     {"--extra-reply"},
     kReady,
     true,
     nullptr,
     std::chrono::seconds(10)},
};

INSTANTIATE_TEST_SUITE_P(Drums, HandshakeOutcomeE2E, ::testing::ValuesIn(kHandshakeCases),
                         [](const ::testing::TestParamInfo<HandshakeCase>& each) {
                             return std::string(each.param.name);
                         });

// A reply later than the 5 s time-out, by a margin that no busy machine
// closes: the time-out is shown, then the late replies still connect.
TEST_F(ConnectionE2E, LateReplyStillEndsReady) {
    StartDrum({"--delay", "8000"});
    StoreEmulatorPorts();
    StartWindow();
    ASSERT_TRUE(WaitForStatus(kNoReply, 15s)) << Status();
    ExpectDisconnected();
    ASSERT_TRUE(WaitForStatus(kReady, 30s)) << Status();
    ExpectConnected();
}

TEST_F(ConnectionE2E, TestConnectionRunsTheHandshakeAgain) {
    StartDrum({});
    StoreEmulatorPorts();
    StartWindow();
    ASSERT_TRUE(WaitForStatus(kReady)) << Status();

    Command(wxEVT_MENU, "ID_MENUITEM_MIDI_TEST");
    EXPECT_EQ(Status(), kHandshaking);
    ExpectDisconnected();
    ASSERT_TRUE(WaitForStatus(kReady)) << Status();
    ExpectConnected();

    Command(wxEVT_BUTTON, "ID_TOOL_MIDI_TEST");
    EXPECT_EQ(Status(), kHandshaking);
    ASSERT_TRUE(WaitForStatus(kReady)) << Status();
    // Three handshakes, each the version query and then the protocol query.
    const std::vector<std::string> three = {kQryVersionSpec, kQryProtocol,    kQryVersionSpec,
                                            kQryProtocol,    kQryVersionSpec, kQryProtocol};
    EXPECT_TRUE(BevraTest::WaitFor("three handshakes", [&] { return Queries(emulator) == three; }))
        << emulator.ReadLog();
}

TEST_F(ConnectionE2E, DrumSwitchedOffAndOnIsFollowedWithoutHelp) {
    ASSERT_NO_FATAL_FAILURE(StartDrum({}));
    StoreEmulatorPorts();
    StartWindow();
    ASSERT_TRUE(WaitForStatus(kReady)) << Status();
    ExpectConnected();

    emulator.Stop();
    ASSERT_TRUE(BevraTest::WaitFor(
        "the indicator \"Disconnected\"", [&] { return Indicator() == "Disconnected"; }, 5s));
    ExpectDisconnected();
    EXPECT_TRUE(Status().StartsWith("MIDI ") && Status().EndsWith(" went away")) << Status();

    ASSERT_TRUE(emulator.Restart({})) << emulator.ReadLog();
    ASSERT_TRUE(WaitForStatus(kReady, 15s)) << Status();
    ExpectConnected();
    ASSERT_TRUE(BevraTest::WaitFor("the handshake on the new ports",
                                   [&] { return Count(Queries(emulator), kQryProtocol) == 1; }));
}

TEST_F(ConnectionE2E, TestConnectionReopensTheStoredPortsByName) {
    ASSERT_NO_FATAL_FAILURE(StartDrum({}));
    StoreEmulatorPorts();
    StartWindow();
    ASSERT_TRUE(WaitForStatus(kReady)) << Status();

    emulator.Stop();
    ASSERT_TRUE(BevraTest::WaitFor(
        "the indicator \"Disconnected\"", [&] { return Indicator() == "Disconnected"; }, 5s));
    Command(wxEVT_MENU, "ID_MENUITEM_MIDI_TEST");
    EXPECT_EQ(Status(),
              "MIDI in " + wxString::FromUTF8(emulator.GetInputDevice()) + " is not available");
    ExpectDisconnected();

    // Back under the same name: Test Connection finds it at once.
    ASSERT_TRUE(emulator.Restart({})) << emulator.ReadLog();
    Command(wxEVT_BUTTON, "ID_TOOL_MIDI_TEST");
    EXPECT_EQ(Status(), kHandshaking);
    ASSERT_TRUE(WaitForStatus(kReady)) << Status();
    ExpectConnected();
}

TEST_F(ConnectionE2E, FirstStartAsksForPortsOverTheWindow) {
    StartDrum({});
    ForgetPorts();
    bool asked = false;
    OpenWindow();
    wxTEST_DIALOG(frame->Start(),
                  BevraTest::CAnswerDialog<Harl::MIDI::CDlgMIDI>([&](Harl::MIDI::CDlgMIDI* dialog) {
                      asked = true;
                      EXPECT_EQ(dialog->GetParent(), frame.get()) << "opens over the window";
                      EXPECT_TRUE(frame->IsShown());
                      EXPECT_EQ(Status(), kSelectPorts);
                      return BevraTest::ChoosePorts(dialog, emulator.GetInputDevice(),
                                                    emulator.GetOutputDevice());
                  }));
    ASSERT_TRUE(asked);
    EXPECT_EQ(Status(), kHandshaking);
    ASSERT_TRUE(WaitForStatus(kReady)) << Status();
    ExpectConnected();
    // The choice is stored for the next start.
    Harl::Port::CMIDISettings stored;
    stored.Load();
    EXPECT_EQ(stored.inName.utf8_string(), emulator.GetInputDevice());
    EXPECT_EQ(stored.outName.utf8_string(), emulator.GetOutputDevice());
}

TEST_F(ConnectionE2E, FirstStartCancelledLeavesOnlyTheMidiCommands) {
    ForgetPorts();
    OpenWindow();
    wxTEST_DIALOG(frame->Start(), BevraTest::CAnswerDialog<Harl::MIDI::CDlgMIDI>(
                                      [](Harl::MIDI::CDlgMIDI*) { return wxID_CANCEL; }));
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(Status(), kSelectPorts);
    EXPECT_EQ(Indicator(), "Disconnected");
    EXPECT_TRUE(MidiCommandsEnabled());
    EXPECT_TRUE(BankCommandsDisabled());
}

TEST_F(ConnectionE2E, MidiSetupSwitchesToTheChosenDrum) {
    StartDrum({"--silent"});
    StoreEmulatorPorts();
    StartWindow();
    E2E::CEmulatorProcess second;
    ASSERT_TRUE(second.Start({})) << second.ReadLog();
    ASSERT_TRUE(BevraTest::WaitFor(
        "the second emulator's input to be listed",
        [&] { return Contains(Harl::MIDI::GetInputNames(), second.GetInputDevice()); }, 10s));

    wxTEST_DIALOG(Command(wxEVT_BUTTON, "ID_TOOL_MIDI_PORTS"),
                  BevraTest::CAnswerDialog<Harl::MIDI::CDlgMIDI>([&](Harl::MIDI::CDlgMIDI* dialog) {
                      return BevraTest::ChoosePorts(dialog, second.GetInputDevice(),
                                                    second.GetOutputDevice());
                  }));
    EXPECT_EQ(Status(), kHandshaking);
    ASSERT_TRUE(WaitForStatus(kReady)) << Status();
    ExpectConnected();
    EXPECT_EQ(Queries(second).size(), 2u) << second.ReadLog();
}

} // namespace
