// The main window: its state table driven through IProgress, Cancel, the drop
// target, About and Exit.
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include <wx/button.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "app/app.h"
#include "app/droptarget.h"
#include "app/frmmain.h"
#include "app/restore_offers.h"
#include "app/restore_offers_dialog.h"
#include "app_test_support.h"
#include "file/bank_history.h"
#include "harl/midi/ui/dlg_midi.h"
#include "tests/dialogs/bank_dialog_support.h"
#include "tests/support/bank_files.h"
#include "tests/support/menu_mnemonics.h"
#include "tests/support/modal_dialog.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/screenshot.h"
#include "tests/support/wait_for.h"

namespace {

using AppTest::ExpectMessageBox;

using BevraTest::CancelMidiSetup;

// Gives each test a shown window in the state the application starts from: bank commands off and
// the gauge at 0. The helpers read the real menus and controls by their layout names, so a test
// checks what the user sees and not only the window's own flags.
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
        // A test that exits or closes the window has already cleared the weak reference, and there
        // is nothing left to destroy.
        if (frame)
            frame->Destroy();
        // Destroy only queues a top-level window for deletion, so the wait keeps the old window
        // from living on into the next SetUp.
        BevraTest::WaitFor("the window to be destroyed", [this] { return !frame; });
    }

    // XRCID turns a layout name into its numeric id. An unknown name still gets an id, but no
    // control has it, so the lookup in ButtonEnabled would return null.
    bool MenuEnabled(const char* name) { return frame->GetMenuBar()->IsEnabled(XRCID(name)); }
    bool ButtonEnabled(const char* name) { return frame->FindWindow(XRCID(name))->IsEnabled(); }
    // True only when both menu entries and both tool buttons match `enabled`. BankCommands(false)
    // is therefore not the opposite of BankCommands(true): with three on and one off, both return
    // false.
    bool BankCommands(bool enabled) {
        return MenuEnabled("ID_MENUITEM_BANK_UPLOAD") == enabled &&
               MenuEnabled("ID_MENUITEM_BANK_DOWNLOAD") == enabled &&
               ButtonEnabled("ID_TOOL_BANK_UPLOAD") == enabled &&
               ButtonEnabled("ID_TOOL_BANK_DOWNLOAD") == enabled;
    }
    // Follows the same rule as BankCommands: a mixed state matches neither value.
    bool MidiCommands(bool enabled) {
        return MenuEnabled("ID_MENUITEM_MIDI_TEST") == enabled &&
               MenuEnabled("ID_MENUITEM_MIDI_PORTS") == enabled &&
               ButtonEnabled("ID_TOOL_MIDI_TEST") == enabled &&
               ButtonEnabled("ID_TOOL_MIDI_PORTS") == enabled;
    }
    wxString Indicator() { return XRCCTRL(*frame, "ID_TEXT_CONNECTED", wxStaticText)->GetLabel(); }
    // The two pictures are separate controls, so showing one does not hide the other by itself.
    // The check catches both or neither being visible, which the returned value alone would not
    // tell.
    bool ConnectedPictureShown() {
        const bool on = XRCCTRL(*frame, "ID_BITMAP_CONNECTED", wxStaticBitmap)->IsShown();
        const bool off = XRCCTRL(*frame, "ID_BITMAP_NOT_CONNECTED", wxStaticBitmap)->IsShown();
        EXPECT_NE(on, off) << "exactly one indicator picture is visible";
        return on;
    }
    int Gauge() { return XRCCTRL(*frame, "ID_GAUGE", wxGauge)->GetValue(); }
    // Sends the button's event straight to the window, so the handler runs whether or not the
    // button is enabled at that moment.
    void PressCancel() {
        wxCommandEvent press(wxEVT_BUTTON, XRCID("ID_BUTTON_CANCEL"));
        frame->ProcessWindowEvent(press);
    }
    // The handler has finished when this returns, including any modal box it opened, so a caller
    // can wrap the call in wxTEST_DIALOG.
    void Menu(int id) {
        wxCommandEvent choose(wxEVT_MENU, id);
        frame->ProcessWindowEvent(choose);
    }

    // Becomes null by itself when the window is deleted, which is what TearDown and the closing
    // tests wait for.
    wxWeakRef<CFrmMain> frame;
};

// The calls a row of the state table can replay on the window.
enum class Step { SetConnectedTrue, SetConnectedFalse, BeginTransfer, EndTransfer };

// `steps` run in order on a new window, and the remaining fields are what must hold after the last
// of them.
struct StateRow {
    const char* description;
    std::vector<Step> steps;
    bool connected, busy, bankEnabled, midiEnabled, cancelEnabled;
    const char* indicator;
};

// Checks the enabling rules over sequences of connection and transfer changes, including a
// connection lost in the middle of a job.
TEST_F(MainWindow, StateTable) {
    // In every row the bank commands are on only when connected and not busy, the MIDI commands
    // whenever not busy, and Cancel exactly while busy. After a loss during a transfer, for
    // example, EndTransfer gives back the MIDI commands but not the bank commands.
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
        // Replaces the window by hand, because gtest calls SetUp once per test and not per row.
        // Without this a row would inherit the connection and busy state of the row before.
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
        // The picture must agree with the text: a row that expects the label "Connected" expects
        // the connected picture too.
        EXPECT_EQ(ConnectedPictureShown(), wxString(row.indicator) == "Connected");
    }
}

// Fractions are cut, not rounded, so 99.99 shows 99 and the gauge is full only at 100. Values
// outside the range end at the nearest limit: -5 shows 0 and 250 shows 100.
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

// A cancel is a single request that the next progress report hands over and clears. Were presses
// counted, the second report here would answer kCancel as well.
TEST_F(MainWindow, TwoCancelsBeforeAProgressReportCancelOnce) {
    frame->SetConnected(true);
    frame->BeginTransfer();
    PressCancel();
    PressCancel();
    EXPECT_EQ(frame->SetProgress(10.0f), ProgressAnswer::kCancel);
    EXPECT_EQ(frame->SetProgress(20.0f), ProgressAnswer::kContinue);
    EXPECT_EQ(Gauge(), 20) << "the gauge moves even on the report that cancels";
}

// RunQueue asks for progress before it starts an entry, so a request left over from the previous
// job would end the next one before its first step.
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
    // The order matters: the connection goes while the job is still busy, so EndTransfer has to
    // look at the connection as it is now and not as it was at BeginTransfer.
    frame->SetConnected(true);
    frame->BeginTransfer();
    // Fills the gauge first, so that the 0 checked below shows a reset and not just the starting
    // value.
    frame->SetProgress(40.0f);
    frame->SetConnected(false);
    // Set before EndTransfer, because the reason for the failure has to survive the clean-up of
    // the job.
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
    // This time the connection holds, so the same clean-up must give the bank commands back while
    // it empties the gauge.
    frame->BeginTransfer();
    frame->SetProgress(62.0f);
    frame->EndTransfer();
    EXPECT_EQ(Gauge(), 0);
    EXPECT_TRUE(BankCommands(true));
}

TEST_F(MainWindow, ADropThatCannotBeSentSaysWhyInTheStatusLine) {
    // Reads the full text through GetStatus, since the label on screen may hold a shortened form.
    const auto status = [this] { return frame->GetStatus(); };
    frame->OnFileDropped("/home/drummer/rock.vx4_bank");
    EXPECT_EQ(status(), "Not connected to drum: the dropped file was not sent");
    frame->SetConnected(true);
    frame->BeginTransfer();
    frame->SetStatus("Getting bank 3...");
    // Shortens the time a notice stands, so that the test need not wait for the usual one.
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
    // Gives a restore still pending from the notice the chance to run. If it did not give way to
    // the newer status, "Getting bank 3..." would come back over "Sending bank...".
    BevraTest::RunEventsFor(std::chrono::milliseconds(100));
    EXPECT_EQ(status(), "Sending bank...");
}

TEST_F(MainWindow, StatusLineShowsTheText) {
    // From the first paint on, never the layout's placeholder.
    EXPECT_EQ(XRCCTRL(*frame, "ID_TEXT_STATUS", wxStaticText)->GetLabel(),
              "Opening the MIDI ports...");
    // With a text that fits, the label carries it unchanged; longer texts are covered by the test
    // of cut-off results.
    frame->SetStatus("Ready to roll");
    EXPECT_EQ(XRCCTRL(*frame, "ID_TEXT_STATUS", wxStaticText)->GetLabel(), "Ready to roll");
    // Without stored ports Start asks for them; the setup dialog is cancelled.
    wxTEST_DIALOG(frame->Start(), CancelMidiSetup());
    EXPECT_EQ(XRCCTRL(*frame, "ID_TEXT_STATUS", wxStaticText)->GetLabel(),
              "Please select MIDI ports to get started");
}

// Every entry of the window's menus has a keyboard letter of its own.
TEST_F(MainWindow, EveryMenuEntryHasItsOwnLetter) {
    // Comparing with an empty list, instead of only asking whether the result is empty, makes a
    // failure print the entries that clash.
    EXPECT_EQ(BevraTest::SharedMnemonics(*frame->GetMenuBar()), std::vector<std::string>());
}

// A job's result that the status line can only show shortened is shown whole in
// a message box as the job ends, unless a box of the job has shown it already;
// one that fits needs none.
TEST_F(MainWindow, AResultCutOffInTheStatusLineIsShownWholeInABox) {
    // Both long texts are too wide for the status line. They differ in how they reach the user:
    // this one only as a status, the next one also through ShowMessage.
    const wxString restored =
        "Bank 6 restored as it was at 2026-12-18 01:42:55, except slots 3 and 9, which were "
        "empty then and still hold the programs sent since (a drum cannot empty a slot).";
    const wxString failed = "Send Bank failed: No reply from drum. 12 of 40 programs were "
                            "written to Bank 6 (slots 1 to 12); the other slots of Bank 6 are "
                            "unchanged.";
    // Ends a job the way a caller does, with the result as status first and EndTransfer after it.
    // The pending events run here so that a box put off until after EndTransfer opens while the
    // caller's expectation is still in force.
    const auto endJob = [this](const wxString& result) {
        frame->SetStatus(result);
        frame->EndTransfer();
        wxTheApp->ProcessPendingEvents();
    };
    frame->SetConnected(true);
    frame->BeginTransfer();
    wxTEST_DIALOG(endJob(restored),
                  ExpectMessageBox("Bevra Manager", restored, wxICON_INFORMATION));
    // The label and GetStatus part ways here: the label is shortened to fit, while the window
    // keeps the whole text for the box and for later readers.
    EXPECT_NE(XRCCTRL(*frame, "ID_TEXT_STATUS", wxStaticText)->GetLabel(), restored)
        << "shortened in the line";
    EXPECT_EQ(frame->GetStatus(), restored);

    {
        // Stays in force to the end of the block and expects no dialog, so any box outside the
        // nested wxTEST_DIALOG counts as a failure.
        BevraTest::CTestModalHook noBox(__FILE__, __LINE__, "no second box");
        frame->BeginTransfer();
        frame->SetStatus("Send Bank to Bank 6...");
        {
            // Shows the failure while the job is still running, as ShowFailure does for a failed
            // step.
            wxTEST_DIALOG(frame->ShowMessage("Send Bank", failed, false),
                          ExpectMessageBox("Send Bank", failed, wxICON_ERROR));
        }
        // The text is too long for the line, yet no box may follow, because this job has already
        // shown the same text in one.
        endJob(failed);
        frame->BeginTransfer();
        endJob("File Kit sent to Bank 6.");
        // A restore without exceptions stands whole in the line.
        frame->BeginTransfer();
        // The same opening words as `restored` but without the exceptions, so it is the length
        // that decides whether a box appears.
        endJob("Bank 6 restored as it was at 2026-12-18 01:42:55.");
        EXPECT_EQ(XRCCTRL(*frame, "ID_TEXT_STATUS", wxStaticText)->GetLabel(),
                  "Bank 6 restored as it was at 2026-12-18 01:42:55.");
    }
}

// The last argument tells success from failure: true gives the information icon, false the error
// icon.
TEST_F(MainWindow, ShowMessageUsesTheRightIcon) {
    wxTEST_DIALOG(frame->ShowMessage("Get Bank", "Bank 3 saved.", true),
                  ExpectMessageBox("Get Bank", "Bank 3 saved.", wxICON_INFORMATION));
    wxTEST_DIALOG(frame->ShowMessage("Send Bank", "Send Bank failed: no reply", false),
                  ExpectMessageBox("Send Bank", "Send Bank failed: no reply", wxICON_ERROR));
}

TEST_F(MainWindow, AboutShowsNameVersionAndBuild) {
    frame->SetTitle("Bevra Manager [-agrm]"); // the suffix does not reach the About box
    // The empty text makes ExpectMessageBox skip the exact comparison and look for each fragment
    // in the message instead.
    wxTEST_DIALOG(Menu(wxID_ABOUT), ExpectMessageBox("About Bevra Manager", "", wxICON_INFORMATION,
                                                     {"Bevra Manager", "1.02", "40"}));
}

// No dialog is expected here, so the window has to go without asking even though a transfer is
// marked as running.
TEST_F(MainWindow, ExitDestroysTheWindowAtOnce) {
    frame->SetConnected(true);
    frame->BeginTransfer(); // no question without a Send Bank running
    Menu(wxID_EXIT);
    EXPECT_TRUE(BevraTest::WaitFor("the window to be destroyed", [this] { return !frame; }));
}

TEST_F(MainWindow, CloseRequestWithoutASendClosesAtOnce) {
    frame->BeginTransfer();
    // False lets the window's close handler refuse, so the wait below succeeds only if it does
    // not.
    frame->Close(false);
    EXPECT_TRUE(BevraTest::WaitFor("the window to be destroyed", [this] { return !frame; }));
}

// The fixture's own window was made before this application object existed, so the test needs a
// second window to see the minimum size taken from it.
TEST_F(MainWindow, MinimumSizeComesFromTheApplication) {
    AppTest::ScopedApp<CApp> app;
    // The qualified name runs the start-up of Harl::CApplication alone and not an override in
    // CApp.
    app->Harl::CApplication::OnInit();
    wxWeakRef<CFrmMain> second(new CFrmMain("Bevra Manager"));
    EXPECT_EQ(second->GetMinSize(), wxSize(100, 50));
    second->Destroy();
    // The second window has to be gone before OnExit and before ScopedApp puts the previous
    // application back.
    EXPECT_TRUE(
        BevraTest::WaitFor("the second window to be destroyed", [&second] { return !second; }));
    app->OnExit();
}

// Checks the window as SetUp leaves it, before a connection or a job has changed anything.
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

// The sink is declared before the target that points to it, so it outlives the target.
TEST(DropTarget, OneFileIsAcceptedAndPassedOn) {
    RecordingSink sink;
    CDropTarget target(&sink);
    wxArrayString files;
    files.push_back("/home/drummer/rock.vx4_bank");
    EXPECT_TRUE(target.OnDropFiles(10, 10, files));
    // Stops the test here if nothing arrived, since the next line would read past the end of an
    // empty vector.
    ASSERT_EQ(sink.dropped.size(), 1u);
    EXPECT_EQ(sink.dropped[0], "/home/drummer/rock.vx4_bank");
}

// A refusal must also keep the files from the sink: with two files, not even the first is passed
// on.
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

// The window is not connected here, yet the drop is accepted. Accepting only means that the path
// reaches the window, which then explains in the status line why it was not sent.
TEST_F(MainWindow, DropOnTheWindowIsAccepted) {
    auto* target = dynamic_cast<CDropTarget*>(frame->GetDropTarget());
    ASSERT_NE(target, nullptr);
    wxArrayString files;
    files.push_back("/home/drummer/rock.vx4_bank");
    EXPECT_TRUE(target->OnDropFiles(5, 5, files));
}

// A settings store of its own that holds restores on offer for bank indexes 5
// and 0 with history entries `entries`, read by the window made after it.
class CStoredOffers {
public:
    // Members are initialised in the order of their declaration: the scratch folder first, then
    // the settings file inside it, then the global settings pointer, whose previous value is kept
    // in `old`.
    explicit CStoredOffers(const std::vector<long>& entries = {17, 18})
        : config(std::make_unique<wxFileConfig>("", "", (scratch.Path() / "test.conf").string(), "",
                                                wxCONFIG_USE_LOCAL_FILE)),
          old(wxConfigBase::Set(config.get())) {
        CRestoreOffers offers(config.get());
        // Bank indexes count from 0, so 5 and 0 appear to the user as Bank 6 and Bank 1. With the
        // default entries, Bank 6 gets entry 17 and Bank 1 entry 18.
        const int32_t banks[] = {5, 0};
        // The second bound keeps the index inside `banks`; a third entry would be ignored.
        for (size_t i = 0; i < entries.size() && i < 2; ++i) {
            RestoreOffer offer;
            offer.input = "Bevra Drum In";
            offer.output = "Bevra Drum Out";
            offer.bank = banks[i];
            offer.entry = entries[i];
            offers.Keep(offer);
        }
    }
    // Puts the old store back while `config` still exists. Members are destroyed after this body,
    // and the global pointer would otherwise be left on a deleted object.
    ~CStoredOffers() { wxConfigBase::Set(old); }
    const std::filesystem::path& Folder() const { return scratch.Path(); }

private:
    BevraTest::CScratchFolder scratch{"bevra_frmmain_offers"};
    std::unique_ptr<wxFileConfig> config;
    wxConfigBase* old;
};

// The window made with restores on offer for two banks.
class RestoreNotice : public MainWindow {
protected:
    // Built with the fixture object, so before SetUp makes the window that reads the offers, and
    // destroyed only after TearDown has waited for that window to go.
    CStoredOffers stored;
};

TEST_F(RestoreNotice, NamesEveryBankInTheStripBelowTheControlsAndHidesNoArtwork) {
    frame->SetConnected(true);
    BevraTest::RunEventsFor(std::chrono::milliseconds(200));
    // The banks are named in ascending order, although CStoredOffers keeps index 5 before index 0.
    EXPECT_EQ(frame->GetNoticeText(), "Banks 1 and 6 are partly overwritten");
    wxButton* button = frame->GetNoticeButton();
    ASSERT_TRUE(button->IsShown());
    EXPECT_EQ(button->GetLabel(), "Restore" + wxString::FromUTF8("\xE2\x80\xA6"));
    EXPECT_TRUE(button->IsEnabled());
    // The picture is drawn above the lowest of the layout's controls; below them
    // lies only its line, the version at the right and the fetched bank's button.
    int lowest = 0;
    // Takes the largest bottom edge of these controls as the line that the notice must stay below.
    for (const char* name :
         {"ID_TOOL_MIDI_TEST", "ID_TOOL_MIDI_PORTS", "ID_TOOL_BANK_DOWNLOAD", "ID_TOOL_BANK_UPLOAD",
          "ID_BUTTON_CANCEL", "ID_GAUGE", "ID_TEXT_STATUS", "ID_TEXT_CONNECTED"})
        lowest = std::max(lowest, frame->FindWindow(XRCID(name))->GetRect().GetBottom());
    const wxRect fetched = frame->GetOpenFetchedButton()->GetRect();
    const wxRect client(frame->GetClientSize());
    // Counts the parts of the notice found among the children, because a loop that matched none
    // would pass without having checked anything.
    size_t parts = 0;
    for (const wxWindow* part : frame->GetChildren()) {
        // The notice has two parts: its button, known by pointer, and its text, known by the word
        // "partly".
        if (part != button && !part->GetLabel().Contains("partly"))
            continue;
        SCOPED_TRACE(part->GetLabel().ToStdString());
        ++parts;
        const wxRect rect = part->GetRect();
        EXPECT_GT(rect.GetTop(), lowest);
        EXPECT_TRUE(client.Contains(rect));
        // Ends left of the button for the fetched bank, so the two cannot overlap.
        EXPECT_LT(rect.GetRight(), fetched.GetLeft());
    }
    EXPECT_EQ(parts, 2u);
}

TEST_F(RestoreNotice, ItsButtonListsTheOffersWhereOneIsDismissedAndTheNoticeFollows) {
    wxArrayString lines;
    // Starts as true, the opposite of what is expected, so the test also fails if the dialog never
    // opens.
    bool restoreEnabled = true;
    wxString reason;
    size_t left = 0;
    // Has to exist before the button is pressed, since the press does not return until the dialog
    // closes. What the dialog shows is copied into the variables outside, because it is gone by
    // the time they are checked.
    DialogsTest::CWhenModal<CDialogRestoreOffers> user([&](CDialogRestoreOffers& dialog) {
        lines = dialog.GetList()->GetStrings();
        restoreEnabled = dialog.FindWindow(wxID_OK)->IsEnabled();
        reason = dialog.FindWindowByName("ID_STATIC_REASON")->GetLabel();
        // The first line, Bank 1, is chosen.
        wxWindow* dismiss = dialog.FindWindowByName("ID_BUTTON_DISMISS");
        wxCommandEvent click(wxEVT_BUTTON, dismiss->GetId());
        click.SetEventObject(dismiss);
        dismiss->ProcessWindowEvent(click);
        // Counted while the dialog is still open, to show that the dismissed line leaves the list
        // at once.
        left = dialog.GetList()->GetCount();
        // Leaves through Cancel on purpose: the checks after the dialog then show that a dismissal
        // holds without an OK.
        dialog.EndModal(wxID_CANCEL);
    });
    wxCommandEvent press(wxEVT_BUTTON, frame->GetNoticeButton()->GetId());
    frame->GetNoticeButton()->ProcessWindowEvent(press);
    // Neither copy is in this history, and no drum is open.
    EXPECT_EQ(lines, (wxArrayString{2,
                                    std::array<const char*, 2>{
                                        "Bank 1 from history entry 18, which cannot be read: No "
                                        "such entry in the history, on the drum at MIDI out "
                                        "Bevra Drum Out",
                                        "Bank 6 from history entry 17, which cannot be read: No "
                                        "such entry in the history, on the drum at MIDI out "
                                        "Bevra Drum Out"}
                                        .data()}));
    EXPECT_FALSE(restoreEnabled);
    EXPECT_EQ(reason, "Its copy cannot be read, so there is nothing to restore.");
    EXPECT_EQ(left, 1u);
    // Bank 1 is gone, and with one bank left the wording changes from "Banks ... are" to "Bank ...
    // is".
    EXPECT_EQ(frame->GetNoticeText(), "Bank 6 is partly overwritten");
    // Reads the settings store afresh, so the offer is shown to be gone from there too and not
    // only from the window.
    EXPECT_EQ(CRestoreOffers(wxConfigBase::Get(false)).GetAll().size(), 1u);
}

// The window as a user sees it after a good handshake, grabbed into the PNG
// file that scripts/screenshot.sh names in BEVRA_SCREENSHOT.
TEST(Screenshot, MainWindow) {
    BevraTest::CScratchFolder scratch("main_window_screenshot");
    wxString path;
    // Without the variable the picture goes to the scratch folder, so the test still checks the
    // grab in an ordinary run.
    if (!wxGetEnv("BEVRA_SCREENSHOT", &path))
        path = scratch.Path().string() + "/main-window.png";
    AppTest::InstallLayout();
    wxWeakRef<CFrmMain> frame(new CFrmMain("Bevra Manager"));
    frame->EnableBankCommands(false);
    frame->SetProgress(0);
    frame->Show();
    frame->SetConnected(true);
    frame->SetStatus("Ready to roll");
    // Gives the window time to be laid out and painted before its picture is taken.
    BevraTest::RunEventsFor(std::chrono::milliseconds(1500));
    EXPECT_TRUE(BevraTest::GrabWindow(*frame, path));
    frame->Destroy();
    BevraTest::WaitFor("the window to be destroyed", [&frame] { return !frame; });
}

// Beside the main window, the same with restores on offer for two banks
// (restore-offers.png) and the list that its button opens (restore-offers-dialog.png).
TEST(Screenshot, RestoreOffers) {
    BevraTest::CScratchFolder scratch("restore_offers_screenshot");
    wxString path;
    // Only the folder of the named file is used, so both pictures land beside the main window's.
    const wxString folder = wxGetEnv("BEVRA_SCREENSHOT", &path) ? wxFileName(path).GetPath()
                                                                : wxString(scratch.Path().string());
    // Copies of the two banks in the history, as two Sends cut short kept them.
    BevraTest::CScratchFolder banks("bevra_frmmain_offer_banks");
    File::CBankHistory history(File::DefaultHistoryFolder(), File::HistoryLimits{});
    // A fixed clock gives the copies the same time on every run, so the pictures do not change
    // with the date.
    history.SetClock([] { return wxDateTime(18, wxDateTime::Dec, 2026, 1, 42, 51); });
    std::vector<long> entries;
    for (const std::vector<int32_t>& slots : {std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
                                              std::vector<int32_t>{0, 1, 2, 3, 10, 11}}) {
        // The number of entries so far names the file: 0.vx4_bank, then 1.vx4_bank.
        const auto archive =
            banks.Path() / wxString::Format("%zu.vx4_bank", entries.size()).ToStdString();
        BankTest::MakeBank(banks.Path(), archive, slots);
        File::HistoryEntry added;
        // The first copy belongs to bank index 5 and the second to 0, the same order in which
        // CStoredOffers pairs entries with banks. A different order here would link each offer to
        // the other bank's copy.
        history.Add(archive.string(), entries.empty() ? 5 : 0, File::HistoryKind::kBeforeSend,
                    "Live.vx4_bank", &added);
        entries.push_back(added.id);
    }
    // Made after the history has given out its entry ids and before the window, which reads the
    // offers.
    CStoredOffers stored(entries);
    AppTest::InstallLayout();
    wxWeakRef<CFrmMain> frame(new CFrmMain("Bevra Manager"));
    frame->EnableBankCommands(false);
    frame->SetProgress(0);
    frame->Show();
    frame->SetConnected(true);
    frame->SetStatus("Ready to roll");
    BevraTest::RunEventsFor(std::chrono::milliseconds(1500));
    EXPECT_TRUE(BevraTest::GrabWindow(*frame, folder + "/restore-offers.png"));
    {
        // Opens the store that CStoredOffers has made the global one; false keeps wxConfigBase
        // from creating another.
        CRestoreOffers offers(wxConfigBase::Get(false));
        CDialogRestoreOffers dialog(frame, offers, frame->GetHistory(), "Bevra Drum In",
                                    "Bevra Drum Out", true);
        // Show, unlike ShowModal, returns at once, so the test can go on to take the picture.
        dialog.Show();
        dialog.Raise();
        BevraTest::RunEventsFor(std::chrono::milliseconds(1500));
        EXPECT_TRUE(BevraTest::GrabWindow(dialog, folder + "/restore-offers-dialog.png"));
        dialog.Hide();
    }
    // By now the dialog has left its scope. It lives on the stack with the window as its parent,
    // so it must be gone before the window deletes its children.
    frame->Destroy();
    BevraTest::WaitFor("the window to be destroyed", [&frame] { return !frame; });
}

} // namespace
