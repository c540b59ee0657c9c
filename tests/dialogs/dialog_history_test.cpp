// File > Bank History...: the list newest first, Restore only while a job may
// start, Save As... copying the chosen archive, Close and Escape; each in a real
// modal run.
#include <filesystem>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/utils.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "bank_dialog_support.h"
#include "dialogs/dialog_history.h"
#include "manager/bank_slots.h"
#include "tests/support/screenshot.h"

namespace {

namespace fs = std::filesystem;
using DialogsTest::CAnswerFileDialog;
using DialogsTest::Click;
using DialogsTest::CWhenModal;
using DialogsTest::FileDialogSeen;
using DialogsTest::PressEscape;

wxString W(const fs::path& path) {
    return wxString(path.string());
}

// A bank archive of `programs` programs in the first slots, as Get Bank writes one.
void MakeArchive(const fs::path& path, int programs) {
    // Each program has 14 bytes: slot 3 gets thirteen bytes of value 3 and a final 0. Contents
    // differ from slot to slot, and the number of programs is what the list later shows.
    CBankSlots slots;
    for (int i = 0; i < programs; ++i) {
        SlotProgram program;
        program.data.assign(14, static_cast<uint8_t>(i));
        program.data.back() = 0;
        slots.Set(i, program);
    }
    wxString error;
    // ASSERT needs a function returning void, so it can stand here but not in the fixture's
    // constructor, which calls this.
    ASSERT_TRUE(WriteBankSlots(slots, W(path), error)) << error;
}

// One minute apart from 10:29:40, from the start of each test.
int minutes = 0;
// Every call moves the time on: the first gives 10:29:40, the second 10:30:40, the third 10:31:40.
// An extra call anywhere would shift the times the tests expect.
wxDateTime Clock() {
    return wxDateTime(15, wxDateTime::Dec, 2026, 10, 29, 40) + wxTimeSpan::Minutes(minutes++);
}

class HistoryDialog : public DialogsTest::WithMainWindow {
protected:
    // Adds three entries with ids 1 to 3. The list shows them newest first, so row 0 is id 3, row
    // 1 is id 2 and row 2 is id 1.
    HistoryDialog() {
        // The counter is shared by all tests in the process, so without this reset the times would
        // depend on which tests ran before.
        minutes = 0;
        history.SetClock(&Clock);
        MakeArchive(scratch.Path() / "three.vx4_bank", 3);
        MakeArchive(scratch.Path() / "fifty.vx4_bank", 50);
        // Added before any SetDrum call, so its drum is listed as "unknown". Bank index 2 is shown
        // as "Bank 3".
        history.Add(W(scratch.Path() / "fifty.vx4_bank"), 2, File::HistoryKind::kGet, "");
        // Two equal names are shown once, as "Bevra Drum". The differing pair set below is shown
        // as "In USB MIDI 1 / Out USB MIDI 2".
        history.SetDrum("Bevra Drum", "Bevra Drum");
        history.Add(W(scratch.Path() / "three.vx4_bank"), 5, File::HistoryKind::kBeforeSend, "");
        history.SetDrum("USB MIDI 1", "USB MIDI 2");
        history.Add(W(scratch.Path() / "fifty.vx4_bank"), 5, File::HistoryKind::kBeforeRestore, "");
    }
    static wxListCtrl* List(wxDialog& dialog) {
        return XRCCTRL(dialog, "ID_LIST_HISTORY", wxListCtrl);
    }
    static bool Enabled(wxDialog& dialog, const char* name) {
        return XRCCTRL(dialog, name, wxButton)->IsEnabled();
    }

    // Must stay above history: members are built in this order, and history's folder lies inside
    // this one.
    BevraTest::CScratchFolder scratch{"dialog_history_test"};
    File::CBankHistory history{W(scratch.Path() / "history"), File::HistoryLimits{}};
};

TEST_F(HistoryDialog, ListsNewestFirstAndRestoresTheChosenEntry) {
    CDialogBankHistory dialog(history, true);
    EXPECT_EQ(dialog.GetParent(), frame);
    wxListCtrl* list = List(dialog);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 3);
    // The columns are time, bank, reason, number of programs, entry id and drum. The fingerprint
    // in column 6 is checked by another test.
    const char* rows[3][6] = {
        {"2026-12-15 10:31:40", "Bank 6", "before Restore", "50", "3",
         "In USB MIDI 1 / Out USB MIDI 2"},
        {"2026-12-15 10:30:40", "Bank 6", "before Send", "3", "2", "Bevra Drum"},
        {"2026-12-15 10:29:40", "Bank 3", "Get", "50", "1", "unknown"},
    };
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 6; ++column)
            EXPECT_EQ(list->GetItemText(row, column), rows[row][column]) << row << "," << column;
    EXPECT_EQ(XRCCTRL(dialog, "ID_STATIC_HISTORY_FOLDER", wxStaticText)->GetLabel(),
              "Folder: " + history.GetFolder());
    // The newest is chosen at first.
    EXPECT_TRUE(Enabled(dialog, "ID_BUTTON_RESTORE"));
    EXPECT_TRUE(Enabled(dialog, "ID_BUTTON_SAVE_AS"));

    CWhenModal<CDialogBankHistory> restore([](CDialogBankHistory& shown) {
        shown.Select(1);
        Click(shown, "ID_BUTTON_RESTORE");
    });
    EXPECT_EQ(dialog.ShowModal(), CDialogBankHistory::kRestore);
    // The result is the entry's id, not its row: row 1 of three is id 2.
    EXPECT_EQ(dialog.GetChosenId(), 2);
}

TEST_F(HistoryDialog, ADamagedCopyIsListedAsDamagedAndCannotBeRestored) {
    std::vector<File::HistoryEntry> entries;
    ASSERT_EQ(history.List(entries), File::HistoryResult::kOk);
    ASSERT_EQ(entries.size(), 3u);
    // Overwritten with garbage of the same size: the index alone would not notice.
    const fs::path spoilt = fs::path(history.PathOf(entries[1]).ToStdString());
    // Taken before the stream below opens the file, since opening for writing empties it.
    const auto size = fs::file_size(spoilt);
    {
        // Closed at the end of the block, so the garbage is on disk before the dialog reads the
        // archive.
        wxFileOutputStream out(W(spoilt));
        const std::string garbage(size, '?');
        out.Write(garbage.data(), garbage.size());
    }
    CDialogBankHistory dialog(history, true);
    wxListCtrl* list = List(dialog);
    ASSERT_EQ(list->GetItemCount(), 3);
    // Takes the place of the program count, which was 3. The id beside it still shows, as the
    // entry itself is intact.
    EXPECT_EQ(list->GetItemText(1, 3), "damaged");
    EXPECT_EQ(list->GetItemText(1, 4), "2");
    // Row 0 is selected at first and its archive is whole. Restore goes off only once the damaged
    // row is selected.
    EXPECT_TRUE(Enabled(dialog, "ID_BUTTON_RESTORE"));
    dialog.Select(1);
    EXPECT_FALSE(Enabled(dialog, "ID_BUTTON_RESTORE"));
    EXPECT_TRUE(Enabled(dialog, "ID_BUTTON_SAVE_AS"));
}

TEST_F(HistoryDialog, RestoreIsOffOutsideAConnectionAndCloseOrEscapeEndIt) {
    {
        // The second argument says whether a job may start. When false it turns off Restore even
        // for a good archive, but not Save As.
        CDialogBankHistory dialog(history, false);
        EXPECT_FALSE(Enabled(dialog, "ID_BUTTON_RESTORE"));
        EXPECT_TRUE(Enabled(dialog, "ID_BUTTON_SAVE_AS"));
        CWhenModal<CDialogBankHistory> close(
            [](CDialogBankHistory& shown) { Click(shown, "ID_BUTTON_CANCEL"); });
        EXPECT_EQ(dialog.ShowModal(), CDialogBankHistory::kClosed);
        // Ids start at 1, so 0 means that no entry was handed on.
        EXPECT_EQ(dialog.GetChosenId(), 0);
    }
    {
        CDialogBankHistory dialog(history, true);
        CWhenModal<CDialogBankHistory> escape(
            [](CDialogBankHistory& shown) { PressEscape(shown); });
        // Escape may return any code but kRestore, which would start a job.
        EXPECT_NE(dialog.ShowModal(), CDialogBankHistory::kRestore);
    }
}

TEST_F(HistoryDialog, SaveAsCopiesTheChosenArchive) {
    CDialogBankHistory dialog(history, true);
    FileDialogSeen seen;
    const fs::path target = scratch.Path() / "saved.vx4_bank";
    CWhenModal<CDialogBankHistory> save([&](CDialogBankHistory& shown) {
        shown.Select(1);
        wxTEST_DIALOG(Click(shown, "ID_BUTTON_SAVE_AS"), CAnswerFileDialog(seen, W(target)));
        // Save As leaves the window open, so it takes a click on Cancel to end the modal run.
        Click(shown, "ID_BUTTON_CANCEL");
    });
    EXPECT_EQ(dialog.ShowModal(), CDialogBankHistory::kClosed);
    // Built from the entry's time, bank, reason and id. The time has dots because Windows does not
    // allow colons in file names.
    EXPECT_EQ(seen.filename, "2026-12-15 10.30.40 Bank 6 before Send #2.vx4_bank");
    ASSERT_TRUE(fs::exists(target));
    // Row 1 is entry 2, which was copied from three.vx4_bank, so the saved file must have that
    // size.
    EXPECT_EQ(fs::file_size(target), fs::file_size(scratch.Path() / "three.vx4_bank"));
}

TEST_F(HistoryDialog, TwoCopiesOfOneBankShowOneFingerprintAndOpenHandsTheEntryOn) {
    CBankSlots slots;
    SlotProgram program;
    program.data = {1, 2, 3, 4, 5, 6, 7};
    slots.Set(4, program);
    wxString error;
    const fs::path real = scratch.Path() / "real.vx4_bank";
    ASSERT_TRUE(WriteBankSlots(slots, W(real), error)) << error;
    // The same archive twice gives ids 4 and 5, which take rows 1 and 0 above the fixture's three
    // entries.
    history.Add(W(real), 1, File::HistoryKind::kGet, "");
    history.Add(W(real), 1, File::HistoryKind::kBeforeSend, "");

    // Built with false, and Open is still enabled below: it does not depend on whether a job may
    // start.
    CDialogBankHistory dialog(history, false);
    wxListCtrl* list = List(dialog);
    ASSERT_EQ(list->GetItemCount(), 5);
    // The list gets this value from the stored copy, and it must equal the one computed from the
    // slots in memory.
    EXPECT_EQ(list->GetItemText(0, 6), slots.Fingerprint());
    EXPECT_EQ(list->GetItemText(1, 6), slots.Fingerprint());
    // Entries 1 and 3 are copies of one archive.
    EXPECT_NE(list->GetItemText(2, 6), slots.Fingerprint());
    EXPECT_EQ(list->GetItemText(2, 6), list->GetItemText(4, 6));
    EXPECT_TRUE(Enabled(dialog, "ID_BUTTON_OPEN"));
    CWhenModal<CDialogBankHistory> open([](CDialogBankHistory& shown) {
        shown.Select(1);
        Click(shown, "ID_BUTTON_OPEN");
    });
    EXPECT_EQ(dialog.ShowModal(), CDialogBankHistory::kOpen);
    EXPECT_EQ(dialog.GetChosenId(), 4);
}

// The window over the main window, saved as a picture:
// BEVRA_SCREENSHOT_DIR=<folder> (scripts/screenshot.sh).
TEST_F(HistoryDialog, Screenshot) {
    const wxString folder = BevraTest::ScreenshotFolder(scratch.Path().string());
    BevraTest::RunEventsFor(std::chrono::milliseconds(1500));
    CDialogBankHistory dialog(history, true);
    dialog.Show();
    dialog.Raise();
    BevraTest::RunEventsFor(std::chrono::milliseconds(1500));
    EXPECT_TRUE(BevraTest::GrabWindow(dialog, folder + "/bank-history.png"));
    dialog.Hide();
}

} // namespace
