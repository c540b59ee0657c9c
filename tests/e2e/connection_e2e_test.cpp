// The real main window against the drum emulator on the running MIDI service
// (JACK in CI): start-up, the handshake's outcomes, Test Connection and the
// first start without stored ports.
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <wx/config.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#include "app/frmmain.h"
#include "harl/midi/stream.h"
#include "harl/midi/ui/dlg_midi.h"
#include "harl/port/midi_settings.h"
#include "tests/app/app_test_support.h"
#include "tests/e2e/emulator_process.h"
#include "tests/support/modal_dialog.h"
#include "tests/support/wait_for.h"

namespace {

using namespace std::chrono_literals;

const char* const kQryVersionSpec = "F0 33 7F 7F 07 00 06 00 7F F7";
const char* const kQryProtocol = "F0 33 7F 7F 07 00 02 3A F7";
const char* const kHandshaking = "Handshaking...";
const char* const kReady = "Ready to roll";
const char* const kNoReply = "No reply from drum. Please check MIDI setup.";
const char* const kTooOld = "The OS in your drum is too old. Please upgrade.";
const char* const kSelectPorts = "Please select MIDI ports to get started";

bool Contains(const std::vector<wxString>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), wxString::FromUTF8(name.c_str())) != names.end();
}

class ConnectionE2E : public ::testing::Test {
protected:
    void SetUp() override { AppTest::InstallLayout(); }

    void TearDown() override {
        if (frame)
            frame->Destroy();
        BevraTest::WaitFor("the window to be destroyed", [this] { return !frame; });
        emulator.Stop();
    }

    // Starts the emulator and waits until the manager's MIDI layer lists its ports.
    void StartDrum(const std::vector<std::string>& args) {
        ASSERT_TRUE(emulator.Start(args)) << emulator.ReadLog();
        ASSERT_TRUE(BevraTest::WaitFor(
            "the emulator's ports to be listed",
            [this] {
                return Contains(Harl::MIDI::GetInputNames(), emulator.GetInputDevice()) &&
                       Contains(Harl::MIDI::GetOutputNames(), emulator.GetOutputDevice());
            },
            10s))
            << "emulator ports not listed";
    }

    static void StorePorts(const std::string& in, const std::string& out) {
        Harl::Port::CMIDISettings settings;
        settings.inName = wxString::FromUTF8(in.c_str());
        settings.outName = wxString::FromUTF8(out.c_str());
        settings.Save();
    }
    void StoreEmulatorPorts() { StorePorts(emulator.GetInputDevice(), emulator.GetOutputDevice()); }
    static void ForgetPorts() { wxConfigBase::Get()->DeleteGroup("/MIDI"); }

    // What the application's start-up does before it hands over to Start.
    void OpenWindow() {
        frame = new CFrmMain("Bevra Manager");
        frame->EnableBankCommands(false);
        frame->SetProgress(0);
        frame->Show();
        wxTheApp->SetTopWindow(frame);
    }
    void StartWindow() {
        OpenWindow();
        frame->Start();
    }

    wxString Status() { return XRCCTRL(*frame, "ID_TEXT_STATUS", wxStaticText)->GetLabel(); }
    wxString Indicator() { return XRCCTRL(*frame, "ID_TEXT_CONNECTED", wxStaticText)->GetLabel(); }
    bool ConnectedPicture() {
        return XRCCTRL(*frame, "ID_BITMAP_CONNECTED", wxStaticBitmap)->IsShown() &&
               !XRCCTRL(*frame, "ID_BITMAP_NOT_CONNECTED", wxStaticBitmap)->IsShown();
    }
    bool Enabled(const char* menuItem, const char* button) {
        return frame->GetMenuBar()->IsEnabled(XRCID(menuItem)) &&
               frame->FindWindow(XRCID(button))->IsEnabled();
    }
    bool Disabled(const char* menuItem, const char* button) {
        return !frame->GetMenuBar()->IsEnabled(XRCID(menuItem)) &&
               !frame->FindWindow(XRCID(button))->IsEnabled();
    }
    bool MidiCommandsEnabled() {
        return Enabled("ID_MENUITEM_MIDI_TEST", "ID_TOOL_MIDI_TEST") &&
               Enabled("ID_MENUITEM_MIDI_PORTS", "ID_TOOL_MIDI_PORTS");
    }
    bool BankCommandsEnabled() {
        return Enabled("ID_MENUITEM_BANK_UPLOAD", "ID_TOOL_BANK_UPLOAD") &&
               Enabled("ID_MENUITEM_BANK_DOWNLOAD", "ID_TOOL_BANK_DOWNLOAD");
    }
    bool BankCommandsDisabled() {
        return Disabled("ID_MENUITEM_BANK_UPLOAD", "ID_TOOL_BANK_UPLOAD") &&
               Disabled("ID_MENUITEM_BANK_DOWNLOAD", "ID_TOOL_BANK_DOWNLOAD");
    }
    void Command(wxEventType type, const char* name) {
        wxCommandEvent event(type, XRCID(name));
        frame->ProcessWindowEvent(event);
    }
    testing::AssertionResult WaitForStatus(const char* text,
                                           std::chrono::milliseconds deadline = 5s) {
        return BevraTest::WaitFor(
            std::string("the status \"") + text + "\"", [&] { return Status() == text; }, deadline);
    }
    size_t Count(const std::vector<std::string>& frames, const char* wanted) {
        return std::count(frames.begin(), frames.end(), wanted);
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

    E2E::CEmulatorProcess emulator;
    wxWeakRef<CFrmMain> frame;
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
    const std::vector<std::string> received = emulator.Frames("recv ");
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
    EXPECT_EQ(emulator.Frames("recv "), std::vector<std::string>{kQryVersionSpec});
    EXPECT_TRUE(emulator.Frames("send ").empty());
}

TEST_F(ConnectionE2E, OldDrumOsIsRefused) {
    StartDrum({"--dump-version", "2"});
    StoreEmulatorPorts();
    StartWindow();
    ASSERT_TRUE(WaitForStatus(kTooOld)) << Status();
    ExpectDisconnected();
}

TEST_F(ConnectionE2E, DrumWithoutProgramDumpIsRefused) {
    StartDrum({"--no-dump"});
    StoreEmulatorPorts();
    StartWindow();
    ASSERT_TRUE(WaitForStatus(kTooOld)) << Status();
    ExpectDisconnected();
}

TEST_F(ConnectionE2E, LateReplyStillEndsReady) {
    StartDrum({"--delay", "6000"});
    StoreEmulatorPorts();
    StartWindow();
    ASSERT_TRUE(WaitForStatus(kNoReply, 10s)) << Status();
    ExpectDisconnected();
    ASSERT_TRUE(WaitForStatus(kReady, 15s)) << Status();
    ExpectConnected();
}

TEST_F(ConnectionE2E, UnrequestedReplyDoesNotStopTheHandshake) {
    StartDrum({"--extra-reply"});
    StoreEmulatorPorts();
    StartWindow();
    ASSERT_TRUE(WaitForStatus(kReady)) << Status();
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
    ASSERT_TRUE(BevraTest::WaitFor("emulator.Frames(\"recv \").size() == 6", [&] {
        return emulator.Frames("recv ").size() == 6;
    })) << emulator.ReadLog();
    const std::vector<std::string> received = emulator.Frames("recv ");
    EXPECT_EQ(Count(received, kQryVersionSpec), 3u);
    EXPECT_EQ(Count(received, kQryProtocol), 3u);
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
    EXPECT_EQ(second.Frames("recv ").size(), 2u);
}

} // namespace
