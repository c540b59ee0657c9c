// The main window: its state table driven through IProgress, Cancel, the drop
// target, About and Exit.
#include <chrono>
#include <gtest/gtest.h>
#include <vector>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "app/app.h"
#include "app/droptarget.h"
#include "app/frmmain.h"
#include "app_test_support.h"
#include "harl/midi/ui/dlg_midi.h"
#include "tests/support/modal_dialog.h"
#include "tests/support/wait_for.h"

namespace {

using AppTest::ExpectMessageBox;

using BevraTest::CancelMidiSetup;

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        AppTest::InstallLayout();
        frame = new CFrmMain("Bevra Manager");
        frame->EnableBankCommands(false);
        frame->SetProgress(0);
        frame->Show();
    }
    void TearDown() override {
        if (frame)
            frame->Destroy();
        BevraTest::WaitFor("the window to be destroyed", [this] { return !frame; });
    }

    bool MenuEnabled(const char* name) { return frame->GetMenuBar()->IsEnabled(XRCID(name)); }
    bool ButtonEnabled(const char* name) { return frame->FindWindow(XRCID(name))->IsEnabled(); }
    bool BankCommands(bool enabled) {
        return MenuEnabled("ID_MENUITEM_BANK_UPLOAD") == enabled &&
               MenuEnabled("ID_MENUITEM_BANK_DOWNLOAD") == enabled &&
               ButtonEnabled("ID_TOOL_BANK_UPLOAD") == enabled &&
               ButtonEnabled("ID_TOOL_BANK_DOWNLOAD") == enabled;
    }
    bool MidiCommands(bool enabled) {
        return MenuEnabled("ID_MENUITEM_MIDI_TEST") == enabled &&
               MenuEnabled("ID_MENUITEM_MIDI_PORTS") == enabled &&
               ButtonEnabled("ID_TOOL_MIDI_TEST") == enabled &&
               ButtonEnabled("ID_TOOL_MIDI_PORTS") == enabled;
    }
    wxString Indicator() { return XRCCTRL(*frame, "ID_TEXT_CONNECTED", wxStaticText)->GetLabel(); }
    bool ConnectedPictureShown() {
        const bool on = XRCCTRL(*frame, "ID_BITMAP_CONNECTED", wxStaticBitmap)->IsShown();
        const bool off = XRCCTRL(*frame, "ID_BITMAP_NOT_CONNECTED", wxStaticBitmap)->IsShown();
        EXPECT_NE(on, off) << "exactly one indicator picture is visible";
        return on;
    }
    int Gauge() { return XRCCTRL(*frame, "ID_GAUGE", wxGauge)->GetValue(); }
    void PressCancel() {
        wxCommandEvent press(wxEVT_BUTTON, XRCID("ID_BUTTON_CANCEL"));
        frame->ProcessWindowEvent(press);
    }
    void Menu(int id) {
        wxCommandEvent choose(wxEVT_MENU, id);
        frame->ProcessWindowEvent(choose);
    }

    wxWeakRef<CFrmMain> frame;
};

enum class Step { SetConnectedTrue, SetConnectedFalse, BeginTransfer, EndTransfer };

struct StateRow {
    const char* description;
    std::vector<Step> steps;
    bool connected, busy, bankEnabled, midiEnabled, cancelEnabled;
    const char* indicator;
};

TEST_F(MainWindow, StateTable) {
    const StateRow rows[] = {
        {"just shown", {}, false, false, false, true, false, "Disconnected"},
        {"disconnected",
         {Step::SetConnectedFalse},
         false,
         false,
         false,
         true,
         false,
         "Disconnected"},
        {"connected", {Step::SetConnectedTrue}, true, false, true, true, false, "Connected"},
        {"transfer running",
         {Step::SetConnectedTrue, Step::BeginTransfer},
         true,
         true,
         false,
         false,
         true,
         "Connected"},
        {"after EndTransfer",
         {Step::SetConnectedTrue, Step::BeginTransfer, Step::EndTransfer},
         true,
         false,
         true,
         true,
         false,
         "Connected"},
        {"connection lost during a transfer, then the job ends",
         {Step::SetConnectedTrue, Step::BeginTransfer, Step::SetConnectedFalse, Step::EndTransfer},
         false,
         false,
         false,
         true,
         false,
         "Disconnected"},
        {"connected again after a loss",
         {Step::SetConnectedTrue, Step::SetConnectedFalse, Step::SetConnectedTrue},
         true,
         false,
         true,
         true,
         false,
         "Connected"},
    };
    for (const StateRow& row : rows) {
        SCOPED_TRACE(row.description);
        TearDown();
        SetUp();
        for (Step step : row.steps) {
            switch (step) {
            case Step::SetConnectedTrue:
                frame->SetConnected(true);
                break;
            case Step::SetConnectedFalse:
                frame->SetConnected(false);
                break;
            case Step::BeginTransfer:
                frame->BeginTransfer();
                break;
            case Step::EndTransfer:
                frame->EndTransfer();
                break;
            }
        }
        EXPECT_EQ(frame->IsConnected(), row.connected);
        EXPECT_EQ(frame->IsBusy(), row.busy);
        EXPECT_TRUE(BankCommands(row.bankEnabled));
        EXPECT_TRUE(MidiCommands(row.midiEnabled));
        EXPECT_EQ(ButtonEnabled("ID_BUTTON_CANCEL"), row.cancelEnabled);
        EXPECT_EQ(Indicator(), row.indicator);
        EXPECT_EQ(ConnectedPictureShown(), wxString(row.indicator) == "Connected");
    }
}

TEST_F(MainWindow, ProgressShowsTheIntegerPart) {
    struct {
        float percent;
        int shown;
    } const rows[] = {{0.0f, 0},     {49.9f, 49}, {50.0f, 50},  {99.99f, 99},
                      {100.0f, 100}, {-5.0f, 0},  {250.0f, 100}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.percent);
        EXPECT_EQ(frame->SetProgress(row.percent), ProgressAnswer::kContinue);
        EXPECT_EQ(Gauge(), row.shown);
    }
}

TEST_F(MainWindow, TwoCancelsBeforeAProgressReportCancelOnce) {
    frame->SetConnected(true);
    frame->BeginTransfer();
    PressCancel();
    PressCancel();
    EXPECT_EQ(frame->SetProgress(10.0f), ProgressAnswer::kCancel);
    EXPECT_EQ(frame->SetProgress(20.0f), ProgressAnswer::kContinue);
    EXPECT_EQ(Gauge(), 20) << "the gauge moves even on the report that cancels";
}

TEST_F(MainWindow, ACancelBelongsToTheJobItWasPressedIn) {
    frame->SetConnected(true);
    frame->BeginTransfer();
    PressCancel();
    frame->EndTransfer(); // the job failed before it reported progress again
    frame->BeginTransfer();
    EXPECT_EQ(frame->SetProgress(0.0f), ProgressAnswer::kContinue)
        << "the next job is not cancelled";
}

// A job that fails after the connection is gone: nothing of it stays on show,
// and nothing offers a bank command that cannot run.
TEST_F(MainWindow, AJobThatFailsWhileDisconnectedLeavesAnEmptyGaugeAndNoBankCommands) {
    frame->SetConnected(true);
    frame->BeginTransfer();
    frame->SetProgress(40.0f);
    frame->SetConnected(false);
    frame->SetStatus("Get Bank failed: No reply from drum");
    frame->EndTransfer();
    EXPECT_EQ(Gauge(), 0);
    EXPECT_TRUE(BankCommands(false));
    EXPECT_TRUE(MidiCommands(true));
    EXPECT_FALSE(ButtonEnabled("ID_BUTTON_CANCEL"));
    EXPECT_EQ(XRCCTRL(*frame, "ID_TEXT_STATUS", wxStaticText)->GetLabel(),
              "Get Bank failed: No reply from drum");

    // Nor does a cancelled job keep its fill beside the next status.
    frame->SetConnected(true);
    frame->BeginTransfer();
    frame->SetProgress(62.0f);
    frame->EndTransfer();
    EXPECT_EQ(Gauge(), 0);
    EXPECT_TRUE(BankCommands(true));
}

TEST_F(MainWindow, ADropThatCannotBeSentSaysWhyInTheStatusLine) {
    const auto status = [this] { return frame->GetStatus(); };
    frame->OnFileDropped("/home/drummer/rock.vx4_bank");
    EXPECT_EQ(status(), "Not connected to drum: the dropped file was not sent");
    frame->SetConnected(true);
    frame->BeginTransfer();
    frame->SetStatus("Getting bank 3...");
    frame->SetDropNoticeTime(20);
    frame->OnFileDropped("/home/drummer/rock.vx4_bank");
    EXPECT_EQ(status(), "A transfer is running: the dropped file was not sent");
    // A second drop while the notice stands still brings the job's own status back.
    frame->OnFileDropped("/home/drummer/rock.vx4_bank");
    EXPECT_TRUE(BevraTest::WaitFor("the running job's status to come back",
                                   [&status] { return status() == "Getting bank 3..."; }));

    // Nor does the notice cover what the job said after it.
    frame->OnFileDropped("/home/drummer/rock.vx4_bank");
    frame->SetStatus("Sending bank...");
    BevraTest::RunEventsFor(std::chrono::milliseconds(100));
    EXPECT_EQ(status(), "Sending bank...");
}

TEST_F(MainWindow, StatusLineShowsTheText) {
    // From the first paint on, never the layout's placeholder.
    EXPECT_EQ(XRCCTRL(*frame, "ID_TEXT_STATUS", wxStaticText)->GetLabel(),
              "Opening the MIDI ports...");
    frame->SetStatus("Ready to roll");
    EXPECT_EQ(XRCCTRL(*frame, "ID_TEXT_STATUS", wxStaticText)->GetLabel(), "Ready to roll");
    // Without stored ports Start asks for them; the setup dialog is cancelled.
    wxTEST_DIALOG(frame->Start(), CancelMidiSetup());
    EXPECT_EQ(XRCCTRL(*frame, "ID_TEXT_STATUS", wxStaticText)->GetLabel(),
              "Please select MIDI ports to get started");
}

TEST_F(MainWindow, ShowMessageUsesTheRightIcon) {
    wxTEST_DIALOG(frame->ShowMessage("Get Bank", "Bank 3 saved.", true),
                  ExpectMessageBox("Get Bank", "Bank 3 saved.", wxICON_INFORMATION));
    wxTEST_DIALOG(frame->ShowMessage("Send Bank", "Send Bank failed: no reply", false),
                  ExpectMessageBox("Send Bank", "Send Bank failed: no reply", wxICON_ERROR));
}

TEST_F(MainWindow, AboutShowsNameVersionAndBuild) {
    frame->SetTitle("Bevra Manager [-agrm]"); // the suffix does not reach the About box
    wxTEST_DIALOG(Menu(wxID_ABOUT), ExpectMessageBox("About Bevra Manager", "", wxICON_INFORMATION,
                                                     {"Bevra Manager", "1.02", "40"}));
}

TEST_F(MainWindow, ExitDestroysTheWindowAtOnce) {
    frame->SetConnected(true);
    frame->BeginTransfer(); // no question without a Send Bank running
    Menu(wxID_EXIT);
    EXPECT_TRUE(BevraTest::WaitFor("the window to be destroyed", [this] { return !frame; }));
}

TEST_F(MainWindow, CloseRequestWithoutASendClosesAtOnce) {
    frame->BeginTransfer();
    frame->Close(false);
    EXPECT_TRUE(BevraTest::WaitFor("the window to be destroyed", [this] { return !frame; }));
}

TEST_F(MainWindow, MinimumSizeComesFromTheApplication) {
    AppTest::ScopedApp<CApp> app;
    app->Harl::CApplication::OnInit();
    wxWeakRef<CFrmMain> second(new CFrmMain("Bevra Manager"));
    EXPECT_EQ(second->GetMinSize(), wxSize(100, 50));
    second->Destroy();
    EXPECT_TRUE(
        BevraTest::WaitFor("the second window to be destroyed", [&second] { return !second; }));
    app->OnExit();
}

TEST_F(MainWindow, LooksAsTheLayoutSays) {
    EXPECT_EQ(frame->GetTitle(), "Bevra Manager");
    EXPECT_TRUE(frame->GetIcons().GetIconCount() >= 3);
    EXPECT_FALSE(ButtonEnabled("ID_BUTTON_CANCEL"));
    EXPECT_EQ(Indicator(), "Disconnected");
    EXPECT_NE(frame->GetDropTarget(), nullptr);
}

// Records what reaches the engine side.
class RecordingSink : public IEngine {
public:
    void OnFileDropped(const wxString& path) override { dropped.push_back(path); }
    std::vector<wxString> dropped;
};

TEST(DropTarget, OneFileIsAcceptedAndPassedOn) {
    RecordingSink sink;
    CDropTarget target(&sink);
    wxArrayString files;
    files.push_back("/home/drummer/rock.vx4_bank");
    EXPECT_TRUE(target.OnDropFiles(10, 10, files));
    ASSERT_EQ(sink.dropped.size(), 1u);
    EXPECT_EQ(sink.dropped[0], "/home/drummer/rock.vx4_bank");
}

TEST(DropTarget, SeveralFilesOrNoneAreRefused) {
    RecordingSink sink;
    CDropTarget target(&sink);
    wxArrayString two;
    two.push_back("/a.vx4_bank");
    two.push_back("/b.vx4_bank");
    EXPECT_FALSE(target.OnDropFiles(10, 10, two));
    EXPECT_FALSE(target.OnDropFiles(10, 10, wxArrayString()));
    EXPECT_TRUE(sink.dropped.empty());
}

TEST_F(MainWindow, DropOnTheWindowIsAccepted) {
    auto* target = dynamic_cast<CDropTarget*>(frame->GetDropTarget());
    ASSERT_NE(target, nullptr);
    wxArrayString files;
    files.push_back("/home/drummer/rock.vx4_bank");
    EXPECT_TRUE(target->OnDropFiles(5, 5, files));
}

// Not a check: scripts/screenshot.sh sets BEVRA_SCREENSHOT to a PNG path and
// this shows the window as a user sees it after a good handshake and grabs it.
TEST(Screenshot, MainWindow) {
    wxString path;
    if (!wxGetEnv("BEVRA_SCREENSHOT", &path))
        GTEST_SKIP() << "set BEVRA_SCREENSHOT=<file.png> (scripts/screenshot.sh)";
    AppTest::InstallLayout();
    wxWeakRef<CFrmMain> frame(new CFrmMain("Bevra Manager"));
    frame->EnableBankCommands(false);
    frame->SetProgress(0);
    frame->Show();
    frame->SetConnected(true);
    frame->SetStatus("Ready to roll");
    BevraTest::RunEventsFor(std::chrono::milliseconds(1500));
    // NODISABLE: a disabled window would show its menu bar greyed out.
    const long status = wxExecute("import -window \"Bevra Manager\" -frame \"" + path + "\"",
                                  wxEXEC_SYNC | wxEXEC_NODISABLE);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(wxFileExists(path));
    frame->Destroy();
    BevraTest::WaitFor("the window to be destroyed", [&frame] { return !frame; });
}

} // namespace
