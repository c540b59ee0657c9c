// The main window's connection commands over the in-memory MIDI service:
// start-up, Test Connection, MIDI Setup, what the window stores on close and
// what its bank dialogs offer after the engine was replaced.
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include <wx/combobox.h>
#include <wx/confbase.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/stattext.h>
#include <wx/utils.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#include "app/app.h"
#include "app/frmmain.h"
#include "dialogs/dialog_bank.h"
#include "dialogs/dialog_send_preview.h"
#include "emulator/drum.h"
#include "harl/midi/fake_service.h"
#include "harl/midi/ui/dlg_midi.h"
#include "harl/port/midi_settings.h"
#include "tests/app/app_test_support.h"
#include "tests/dialogs/bank_dialog_support.h"
#include "tests/support/ctrl_frames.h"
#include "tests/support/modal_dialog.h"
#include "tests/support/wait_for.h"

namespace {

using namespace std::chrono_literals;
using AppTest::ScopedApp;
using Harl::MIDI::CDlgMIDI;

using BevraTest::CancelMidiSetup;

// Gives each test an emptied configuration folder and an in-memory service with one input and one
// output, both named "Drum". The usual order is StorePorts(), OpenWindow(), then frame->Start().
// Starting is left to the test, because some must first queue files or stand ready to answer the
// dialog that Start() opens.
class FrameConnection : public ::testing::Test {
protected:
    FrameConnection() : service({"Drum"}, {"Drum"}) {}

    void SetUp() override {
        AppTest::InstallLayout();
        wxString config;
        // Without the variable SetUp() ends here, before the recursive removal below could run on
        // an empty path.
        ASSERT_TRUE(wxGetEnv("XDG_CONFIG_HOME", &config));
        wxFileName::Rmdir(config, wxPATH_RMDIR_RECURSIVE);
        // The qualified call bypasses virtual dispatch: the base class's start-up runs, not an
        // override in CApp, and the tests open the window themselves.
        app->Harl::CApplication::OnInit();
        // The preview before a Send has tests of its own.
        wxConfigBase::Get()->Write(CSendPreviewPrompt::kShowKey, false);
        Harl::MIDI::SetMIDIService(&service);
    }
    void TearDown() override {
        // The window goes first, while the service it uses is still installed; only then is the
        // service withdrawn and the application shut down.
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
        // Destroy() on a top-level window defers the deletion, so the wait lasts until the weak
        // reference turns null. With no window left it ends at once, which lets TearDown() follow
        // a test that has already closed its own.
        if (frame)
            frame->Destroy();
        BevraTest::WaitFor("the window to be destroyed", [this] { return !frame; });
    }
    wxString Status() { return XRCCTRL(*frame, "ID_TEXT_STATUS", wxStaticText)->GetLabel(); }
    wxString Indicator() { return XRCCTRL(*frame, "ID_TEXT_CONNECTED", wxStaticText)->GetLabel(); }
    void Command(const char* name) {
        wxCommandEvent event(wxEVT_MENU, XRCID(name));
        // The handler runs inside this call, so a test can check the status right after it, and a
        // modal dialog it opens has to be answered before the call returns.
        frame->ProcessWindowEvent(event);
    }
    // The drum's two answers, through the service's input.
    void Answer() {
        ASSERT_TRUE(service.Inject(CtrlTest::RpyVersionSpec(0, 1, 2)));
        // A handshake sends two queries, so an even total means that the protocol query is out: 1
        // becomes 2 in the first handshake, 3 becomes 4 in the second. Zero is even too, so a test
        // that depends on the first query having left waits for that itself.
        ASSERT_TRUE(BevraTest::WaitFor("service.GetSent().size() % 2 == 0",
                                       [&] { return service.GetSent().size() % 2 == 0; }));
        ASSERT_TRUE(service.Inject(CtrlTest::RpyProtocolGood()));
    }

    ScopedApp<CApp> app;
    Harl::MIDI::CFakeService service;
    // Turns null by itself when the window is deleted; CloseWindow() waits for exactly that.
    wxWeakRef<CFrmMain> frame;
};

TEST_F(FrameConnection, StartOpensTheStoredPortsAndHandshakes) {
    StorePorts("Drum");
    OpenWindow();
    frame->Start();
    EXPECT_EQ(Status(), "Handshaking...");
    // The status changes within Start(), but the query reaches the service later, hence the wait
    // before its bytes are compared.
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
    // Checked before any new answer is injected: the old connection must not show as valid while
    // the new handshake is still open.
    EXPECT_EQ(Indicator(), "Disconnected");
    EXPECT_EQ(Status(), "Handshaking...");
    ASSERT_TRUE(BevraTest::WaitFor("service.GetSent().size() == 3",
                                   [&] { return service.GetSent().size() == 3; }));
    // Index 2 is the first message after the two of the old handshake; it shows that the questions
    // start over with the version query.
    EXPECT_EQ(service.GetSent()[2], CtrlTest::kQryVersionSpec);
    Answer();
    ASSERT_TRUE(BevraTest::WaitFor("Indicator() == \"Connected\"",
                                   [&] { return Indicator() == "Connected"; }));
}

// A service that announces its ports, and one that must be polled.
TEST_F(FrameConnection, APortThatGoesDisconnectsAndItsReturnReconnects) {
    for (const bool notices : {true, false}) {
        SCOPED_TRACE(notices ? "notices" : "polling");
        // Set before the window opens, so that the whole round, from opening the ports to the
        // reconnection, runs in one mode.
        service.GiveNotices(notices);
        service.SetDevices({"Drum"}, {"Drum"});
        StorePorts("Drum");
        OpenWindow();
        frame->Start();
        Answer();
        ASSERT_TRUE(BevraTest::WaitFor("Indicator() == \"Connected\"",
                                       [&] { return Indicator() == "Connected"; }));

        // Only the output disappears. The input is still listed, so the status has to name the
        // right direction.
        service.SetDevices({"Drum"}, {});
        ASSERT_TRUE(BevraTest::WaitFor(
            "the status \"MIDI out Drum went away\"",
            [&] { return Status() == "MIDI out Drum went away"; }, std::chrono::seconds(10)));
        EXPECT_EQ(Indicator(), "Disconnected");
        EXPECT_FALSE(frame->IsConnected());

        // Taken before the port returns, or the new query might already be counted. The service's
        // list keeps growing over both rounds, so the test compares with this count and not with a
        // fixed number.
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
        // The next round opens a window of its own, and `frame` can follow only one at a time.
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
    // The version query a second time, where a handshake that merely went on would have sent the
    // protocol query.
    EXPECT_EQ(service.GetSent()[1], CtrlTest::kQryVersionSpec);
}

TEST_F(FrameConnection, CancelledSetupWithoutPortsAsksAgain) {
    // No device of the service has this name, and Start() asks for ports instead of opening any.
    StorePorts("<no name>");
    OpenWindow();
    wxTEST_DIALOG(frame->Start(), CancelMidiSetup());
    EXPECT_EQ(Status(), "Please select MIDI ports to get started");
    wxTEST_DIALOG(Command("ID_MENUITEM_MIDI_PORTS"), CancelMidiSetup());
    EXPECT_EQ(Status(), "Please select MIDI ports to get started");
    // No dialog answer is set up here: Test Connection is expected to leave the request in the
    // status line and not to open the setup.
    Command("ID_MENUITEM_MIDI_TEST");
    EXPECT_EQ(Status(), "Please select MIDI ports to get started");
    EXPECT_TRUE(service.GetSent().empty());
}

TEST_F(FrameConnection, ClosingStoresTheFolderCarriedOverTheTests) {
    StorePorts("Drum");
    app->SetWorkingDir("/banks/first");
    OpenWindow();
    frame->Start();
    // The first engine starts from the setting; later ones from what the one
    // before had, whatever the setting says meanwhile.
    app->SetWorkingDir("/banks/second");
    Command("ID_MENUITEM_MIDI_TEST");
    app->SetWorkingDir("/banks/changed meanwhile");
    CloseWindow();
    // The folder passes from the first engine to the second and is written back on close, so
    // "/banks/first" replaces the value set just before closing.
    EXPECT_EQ(app->GetWorkingDir(), "/banks/first");
}

TEST_F(FrameConnection, ClosingWithoutEngineLeavesTheFolderAlone) {
    StorePorts("<no name>");
    app->SetWorkingDir("/banks/kept");
    OpenWindow();
    wxTEST_DIALOG(frame->Start(), CancelMidiSetup());
    CloseWindow();
    // Setup was cancelled, so no engine holds a folder that closing could write over the setting.
    EXPECT_EQ(app->GetWorkingDir(), "/banks/kept");
}

// Hands what the window sends to an emulated drum and its replies back, on a
// timer, so that it also runs while a dialog is modal.
class CDrumPump : public wxTimer {
public:
    explicit CDrumPump(Harl::MIDI::CFakeService& service_)
        : service(service_), drum(Emulator::Options()) {
        // Ticks every 5 ms from construction on. A pump local to a test is destroyed before
        // TearDown(), which stops the timer while the service still exists.
        Start(5);
    }
    void Notify() override {
        // A copy, so the loop is not disturbed when an injected reply makes the window send more;
        // such messages wait for the next tick.
        const std::vector<std::vector<uint8_t>> sent = service.GetSent();
        // `forwarded` is kept between ticks, so the drum gets each message once and in order. This
        // relies on the service's list only ever growing.
        for (; forwarded < sent.size(); ++forwarded) {
            std::vector<std::vector<uint8_t>> replies;
            drum.OnMessage(sent[forwarded], replies);
            for (const std::vector<uint8_t>& reply : replies)
                service.Inject(reply);
        }
    }

private:
    Harl::MIDI::CFakeService& service;
    Emulator::CDrum drum;
    size_t forwarded = 0;
};

TEST_F(FrameConnection, BankDialogsOfferTheLastFolderAndBankAfterATestConnection) {
    using DialogsTest::CAnswerFileDialog;
    using DialogsTest::Click;
    using DialogsTest::CWhenModal;
    using DialogsTest::FileDialogSeen;
    BevraTest::CScratchFolder scratch("bevra_frame_connection");
    // Two different folders, so that the one a dialog opens in tells whether it came from the
    // setting or from the last file used.
    const wxString stored = (scratch.Path() / "stored").string();
    const wxString banks = (scratch.Path() / "banks").string();
    ASSERT_TRUE(wxFileName::Mkdir(stored, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    ASSERT_TRUE(wxFileName::Mkdir(banks, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    StorePorts("Drum");
    app->SetWorkingDir(stored);
    CDrumPump pump(service);
    OpenWindow();
    frame->Start();
    const auto ready = [&] {
        return BevraTest::WaitFor("Ready to roll", [&] { return Status() == "Ready to roll"; });
    };
    ASSERT_TRUE(ready()) << Status();

    // Get Bank 3 into the banks folder.
    const wxString archive = banks + "/Bank 3.vx4_bank";
    FileDialogSeen saved;
    {
        CWhenModal<CDialogBankUpload> user([&](CDialogBankUpload& dialog) {
            // The list counts from 0: index 2 is Bank 3, and index 5 below is Bank 6.
            dialog.GetBankList()->SetSelection(2);
            wxTEST_DIALOG(Click(dialog, "ID_BUTTON_UPLOAD"), CAnswerFileDialog(saved, archive));
        });
        Command("ID_MENUITEM_BANK_UPLOAD");
    }
    // Nothing has been saved yet, so the first dialog starts in the folder from the setting.
    EXPECT_EQ(saved.directory, stored);
    // The command returns before the transfer is over; the pump goes on carrying frames while the
    // test waits for the final status.
    ASSERT_TRUE(BevraTest::WaitFor("the bank saved", [&] {
        return Status() == "Bank 3 saved to file Bank 3.";
    })) << Status();

    // Send it to Bank 6: the dialog opens on Bank 3.
    int offered = -1;
    {
        FileDialogSeen opened;
        CWhenModal<CDialogBankDownload> user([&](CDialogBankDownload& dialog) {
            // Read before the selection is changed, since this is the bank the dialog offered by
            // itself.
            offered = dialog.GetBankList()->GetSelection();
            dialog.GetBankList()->SetSelection(5);
            wxTEST_DIALOG(Click(dialog, "ID_BUTTON_SELECT_FILE"),
                          CAnswerFileDialog(opened, archive));
            Click(dialog, "ID_BUTTON_DOWNLOAD");
        });
        Command("ID_MENUITEM_BANK_DOWNLOAD");
    }
    EXPECT_EQ(offered, 2);
    ASSERT_TRUE(BevraTest::WaitFor("the bank sent", [&] {
        return Status() == "File Bank 3 sent to Bank 6.";
    })) << Status();

    // A new engine: the next dialog still offers Bank 6 and the banks folder.
    Command("ID_MENUITEM_MIDI_TEST");
    ASSERT_TRUE(ready()) << Status();
    FileDialogSeen next;
    // Reset, so that the check below can only pass with a value read from the new dialog.
    offered = -1;
    {
        CWhenModal<CDialogBankUpload> user([&](CDialogBankUpload& dialog) {
            offered = dialog.GetBankList()->GetSelection();
            wxTEST_DIALOG(Click(dialog, "ID_BUTTON_UPLOAD"), CAnswerFileDialog(next, ""));
        });
        Command("ID_MENUITEM_BANK_UPLOAD");
    }
    EXPECT_EQ(offered, 5);
    // The last file was picked in `banks`; a new engine that started from the setting again would
    // offer `stored`.
    EXPECT_EQ(next.directory, banks);
    EXPECT_EQ(next.filename, "Bank 6");

    CloseWindow();
    // Closing replaces the initial setting with the folder last used, although the engine changed
    // in between.
    EXPECT_EQ(app->GetWorkingDir(), banks);
}

// Bank files from a command line (the program's own or a later start's) are
// dropped on the window once the start-up handshake is over.
TEST_F(FrameConnection, ACommandLineFileOpensTheSendDialogWithItOnceConnected) {
    using DialogsTest::CWhenModal;
    const wxString bank = "/home/drummer/Kit.vx4_bank";
    StorePorts("Drum");
    CDrumPump pump(service);
    OpenWindow();
    // Handed over before Start(), when there is no connection yet; the window has to hold the file
    // until the handshake is done.
    frame->OpenFiles(wxArrayString(1, &bank));
    wxString chosen, label, statusThen, indicatorThen;
    {
        CWhenModal<CDialogBankDownload> user([&](CDialogBankDownload& dialog) {
            chosen = dialog.GetFile();
            label = XRCCTRL(dialog, "ID_STATIC_FILE", wxStaticText)->GetLabel();
            // Captured while the dialog is open, because the checks below concern the state at
            // that moment and not the one after it closes.
            statusThen = Status();
            indicatorThen = Indicator();
            DialogsTest::Click(dialog, "ID_BUTTON_CANCEL");
        });
        frame->Start();
        // Start() returns before the handshake is over, so the wait stays inside the scope of
        // `user`, which must still be there when the dialog appears. A non-empty `chosen` shows
        // that its callback has run.
        ASSERT_TRUE(BevraTest::WaitFor(
            "the Send dialog", [&] { return !chosen.empty(); }, 10s));
    }
    EXPECT_EQ(chosen, bank);
    EXPECT_EQ(label, "Kit.vx4_bank");
    EXPECT_EQ(statusThen, "Ready to roll") << "the dialog waited for the handshake";
    EXPECT_EQ(indicatorThen, "Connected");
}

TEST_F(FrameConnection, ACommandLineFileWithoutADrumGetsTheTextOfADrop) {
    const wxString bank = "/home/drummer/Kit.vx4_bank";
    StorePorts("<no name>");
    OpenWindow();
    frame->OpenFiles(wxArrayString(1, &bank));
    // Not while the MIDI setup asks: a dialog of its own would wait for it.
    wxTEST_DIALOG(frame->Start(), CancelMidiSetup());
    // The file was queued before Start(), and its refusal is waited for only after the setup
    // dialog has been cancelled.
    EXPECT_TRUE(BevraTest::WaitFor("the drop's refusal", [&] {
        return frame->GetStatus() == "Not connected to drum: the dropped file was not sent";
    })) << frame->GetStatus();
}

} // namespace
