// The main window's connection commands over the in-memory MIDI service:
// start-up, Test Connection, MIDI Setup and what the window stores on close.
#include <gtest/gtest.h>
#include <vector>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/stattext.h>
#include <wx/utils.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#include "app/app.h"
#include "app/frmmain.h"
#include "harl/midi/fake_service.h"
#include "harl/midi/ui/dlg_midi.h"
#include "harl/port/midi_settings.h"
#include "tests/app/app_test_support.h"
#include "tests/support/ctrl_frames.h"
#include "tests/support/modal_dialog.h"
#include "tests/support/wait_for.h"

namespace {

using AppTest::ScopedApp;
using Harl::MIDI::CDlgMIDI;

using BevraTest::CancelMidiSetup;

class FrameConnection : public ::testing::Test {
protected:
    FrameConnection() : service({"Drum"}, {"Drum"}) {}

    void SetUp() override {
        AppTest::InstallLayout();
        wxString config;
        ASSERT_TRUE(wxGetEnv("XDG_CONFIG_HOME", &config));
        wxFileName::Rmdir(config, wxPATH_RMDIR_RECURSIVE);
        app->Harl::CApplication::OnInit();
        Harl::MIDI::SetMIDIService(&service);
    }
    void TearDown() override {
        CloseWindow();
        Harl::MIDI::SetMIDIService(nullptr);
        app->OnExit();
    }

    void StorePorts(const wxString& name) {
        Harl::Port::CMIDISettings settings;
        settings.inName = settings.outName = name;
        settings.Save();
    }
    void OpenWindow() {
        frame = new CFrmMain("Bevra Manager");
        frame->EnableBankCommands(false);
        frame->Show();
        app->SetTopWindow(frame);
    }
    void CloseWindow() {
        if (frame)
            frame->Destroy();
        BevraTest::WaitFor("the window to be destroyed", [this] { return !frame; });
    }
    wxString Status() { return XRCCTRL(*frame, "ID_TEXT_STATUS", wxStaticText)->GetLabel(); }
    wxString Indicator() { return XRCCTRL(*frame, "ID_TEXT_CONNECTED", wxStaticText)->GetLabel(); }
    void Command(const char* name) {
        wxCommandEvent event(wxEVT_MENU, XRCID(name));
        frame->ProcessWindowEvent(event);
    }
    // The drum's two answers, through the service's input.
    void Answer() {
        ASSERT_TRUE(service.Inject(CtrlTest::RpyVersionSpec(0, 1, 2)));
        ASSERT_TRUE(BevraTest::WaitFor("service.GetSent().size() % 2 == 0",
                                       [&] { return service.GetSent().size() % 2 == 0; }));
        ASSERT_TRUE(service.Inject(CtrlTest::RpyProtocolGood()));
    }

    ScopedApp<CApp> app;
    Harl::MIDI::CFakeService service;
    wxWeakRef<CFrmMain> frame;
};

TEST_F(FrameConnection, StartOpensTheStoredPortsAndHandshakes) {
    StorePorts("Drum");
    OpenWindow();
    frame->Start();
    EXPECT_EQ(Status(), "Handshaking...");
    ASSERT_TRUE(BevraTest::WaitFor("service.GetSent().size() == 1",
                                   [&] { return service.GetSent().size() == 1; }));
    EXPECT_EQ(service.GetSent()[0], CtrlTest::kQryVersionSpec);
    Answer();
    ASSERT_TRUE(BevraTest::WaitFor("Status() == \"Ready to roll\"",
                                   [&] { return Status() == "Ready to roll"; }));
    EXPECT_EQ(Indicator(), "Connected");
    EXPECT_EQ(service.GetSent()[1], CtrlTest::kQryProtocol);
}

TEST_F(FrameConnection, TestConnectionDisconnectsUntilTheNewHandshakeSucceeds) {
    StorePorts("Drum");
    OpenWindow();
    frame->Start();
    Answer();
    ASSERT_TRUE(BevraTest::WaitFor("Indicator() == \"Connected\"",
                                   [&] { return Indicator() == "Connected"; }));
    // Test Connection closes the ports: the first queries must have left by then.
    ASSERT_TRUE(BevraTest::WaitFor("service.GetSent().size() == 2",
                                   [&] { return service.GetSent().size() == 2; }));

    Command("ID_MENUITEM_MIDI_TEST");
    EXPECT_EQ(Indicator(), "Disconnected");
    EXPECT_EQ(Status(), "Handshaking...");
    ASSERT_TRUE(BevraTest::WaitFor("service.GetSent().size() == 3",
                                   [&] { return service.GetSent().size() == 3; }));
    EXPECT_EQ(service.GetSent()[2], CtrlTest::kQryVersionSpec);
    Answer();
    ASSERT_TRUE(BevraTest::WaitFor("Indicator() == \"Connected\"",
                                   [&] { return Indicator() == "Connected"; }));
}

// A service that announces its ports, and one that must be polled.
TEST_F(FrameConnection, APortThatGoesDisconnectsAndItsReturnReconnects) {
    for (const bool notices : {true, false}) {
        SCOPED_TRACE(notices ? "notices" : "polling");
        service.GiveNotices(notices);
        service.SetDevices({"Drum"}, {"Drum"});
        StorePorts("Drum");
        OpenWindow();
        frame->Start();
        Answer();
        ASSERT_TRUE(BevraTest::WaitFor("Indicator() == \"Connected\"",
                                       [&] { return Indicator() == "Connected"; }));

        service.SetDevices({"Drum"}, {});
        ASSERT_TRUE(BevraTest::WaitFor(
            "the status \"MIDI out Drum went away\"",
            [&] { return Status() == "MIDI out Drum went away"; }, std::chrono::seconds(10)));
        EXPECT_EQ(Indicator(), "Disconnected");
        EXPECT_FALSE(frame->IsConnected());

        const size_t sent = service.GetSent().size();
        service.SetDevices({"Drum"}, {"Drum"});
        ASSERT_TRUE(BevraTest::WaitFor(
            "a new handshake", [&] { return service.GetSent().size() == sent + 1; },
            std::chrono::seconds(10)));
        EXPECT_EQ(Status(), "Handshaking...");
        Answer();
        ASSERT_TRUE(BevraTest::WaitFor("Status() == \"Ready to roll\"",
                                       [&] { return Status() == "Ready to roll"; }));
        EXPECT_EQ(Indicator(), "Connected");
        CloseWindow();
    }
}

TEST_F(FrameConnection, CancelledSetupReopensTheStoredPorts) {
    StorePorts("Drum");
    OpenWindow();
    frame->Start();
    // Closing the stream drops a send still under way; let the first one go out.
    ASSERT_TRUE(BevraTest::WaitFor("service.GetSent().size() == 1",
                                   [&] { return service.GetSent().size() == 1; }));
    wxTEST_DIALOG(Command("ID_MENUITEM_MIDI_PORTS"), CancelMidiSetup());
    EXPECT_EQ(Status(), "Handshaking...") << "the stored ports again, and a new handshake";
    ASSERT_TRUE(BevraTest::WaitFor("service.GetSent().size() == 2",
                                   [&] { return service.GetSent().size() == 2; }));
    EXPECT_EQ(service.GetSent()[1], CtrlTest::kQryVersionSpec);
}

TEST_F(FrameConnection, CancelledSetupWithoutPortsAsksAgain) {
    StorePorts("<no name>");
    OpenWindow();
    wxTEST_DIALOG(frame->Start(), CancelMidiSetup());
    EXPECT_EQ(Status(), "Please select MIDI ports to get started");
    wxTEST_DIALOG(Command("ID_MENUITEM_MIDI_PORTS"), CancelMidiSetup());
    EXPECT_EQ(Status(), "Please select MIDI ports to get started");
    Command("ID_MENUITEM_MIDI_TEST");
    EXPECT_EQ(Status(), "Please select MIDI ports to get started");
    EXPECT_TRUE(service.GetSent().empty());
}

TEST_F(FrameConnection, ClosingStoresTheEngineFolderFromTheLastTest) {
    StorePorts("Drum");
    app->SetWorkingDir("/banks/first");
    OpenWindow();
    frame->Start();
    // A new engine takes the setting as it is at that moment.
    app->SetWorkingDir("/banks/second");
    Command("ID_MENUITEM_MIDI_TEST");
    app->SetWorkingDir("/banks/changed meanwhile");
    CloseWindow();
    EXPECT_EQ(app->GetWorkingDir(), "/banks/second");
}

TEST_F(FrameConnection, ClosingWithoutEngineLeavesTheFolderAlone) {
    StorePorts("<no name>");
    app->SetWorkingDir("/banks/kept");
    OpenWindow();
    wxTEST_DIALOG(frame->Start(), CancelMidiSetup());
    CloseWindow();
    EXPECT_EQ(app->GetWorkingDir(), "/banks/kept");
}

} // namespace
