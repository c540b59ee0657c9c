// The window of a bank file: its 50 slots, sorting, the compare with another
// bank, the edits with Undo, Save As and the question on closing with edits.
#include <gtest/gtest.h>
#include <vector>
#include <wx/dir.h>
#include <wx/msgdlg.h>
#include <wx/radiobox.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "bank_dialog_support.h"
#include "dialogs/bank_view.h"
#include "dialogs/dialog_drum_bank.h"
#include "manager/bank_check.h"
#include "tests/support/bank_files.h"
#include "tests/support/menu_mnemonics.h"
#include "tests/support/screenshot.h"

namespace {

using BankView = DialogsTest::WithMainWindow;
SlotProgram Program(size_t size, uint8_t seed) {
    SlotProgram program;
    program.data = BankTest::ProgramData(size, seed);
    program.attribute = 0x12;
    return program;
}

wxString Cell(wxListCtrl* list, long row, int column) {
    return list->GetItemText(row, column);
}

TEST_F(BankView, ShowsSortsComparesEditsAndSaves) {
    CBankSlots mine;
    mine.Set(0, Program(14, 1));
    mine.Set(1, Program(14, 2));
    mine.Set(17, Program(250, 3));
    CBankSlots theirs;
    theirs.Set(0, Program(14, 1));
    theirs.Set(1, Program(14, 5));
    theirs.Set(30, Program(7, 6));
    const wxString folder = MakeFolder("banks");
    const wxString path = folder + "/mine.vx4_bank";
    const wxString otherPath = folder + "/theirs.vx4_bank";
    wxString error;
    ASSERT_TRUE(WriteBankSlots(mine, path, error)) << error;
    ASSERT_TRUE(WriteBankSlots(theirs, otherPath, error)) << error;

    CBankView* view = CBankView::Open(frame, path, error);
    ASSERT_NE(view, nullptr) << error;
    wxWeakRef<CBankView> alive(view);
    wxListCtrl* list = view->GetList();
    ASSERT_EQ(list->GetItemCount(), 50);
    EXPECT_EQ(view->GetTitle(), "mine.vx4_bank - Bank");
    const struct {
        long row;
        const char* cells[5];
    } rows[] = {
        {0, {"1", "14", "0x12", "", ""}},
        {2, {"3", "empty", "", "", ""}},
        {17, {"18", "250", "0x12", "", "too large to send"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        for (int column = 0; column < 5; ++column) {
            if (column != CBankView::kFingerprint) {
                EXPECT_EQ(Cell(list, row.row, column), row.cells[column]) << column;
            }
        }
    }
    EXPECT_EQ(Cell(list, 0, CBankView::kFingerprint), mine.At(0)->Fingerprint());
    EXPECT_EQ(view->GetSummary(),
              "3 programs, fingerprint " + mine.Fingerprint() + ", 1 too large to send");

    // By size, largest first on the second click; by slot again after.
    view->SortBy(CBankView::kSize);
    view->SortBy(CBankView::kSize);
    EXPECT_EQ(list->GetItemData(0), 17);
    view->SortBy(CBankView::kSlot);
    EXPECT_EQ(list->GetItemData(0), 0);

    ASSERT_TRUE(view->CompareWithFile(otherPath, error)) << error;
    EXPECT_EQ(Cell(list, 0, CBankView::kState), "same");
    EXPECT_EQ(Cell(list, 1, CBankView::kState), "different");
    EXPECT_EQ(Cell(list, 17, CBankView::kState), "left only");
    EXPECT_EQ(Cell(list, 30, CBankView::kState), "right only");
    EXPECT_EQ(Cell(list, 30, CBankView::kOther), "7 B, 0x12, " + theirs.At(30)->Fingerprint());
    EXPECT_TRUE(view->GetSummary().EndsWith(
        "\nCompared with theirs.vx4_bank: 1 same, 1 different, 1 left only, 1 right only, "
        "46 empty"))
        << view->GetSummary();

    // A copy in the bank history compares as well, named by its entry.
    File::CBankHistory history(folder + "/history", File::HistoryLimits{});
    File::HistoryEntry kept;
    ASSERT_EQ(history.Add(otherPath, 5, File::HistoryKind::kGet, "", &kept),
              File::HistoryResult::kOk);
    view->SetHistory(&history);
    ASSERT_TRUE(view->CompareWithHistoryEntry(kept.id, error)) << error;
    EXPECT_TRUE(view->GetSummary().EndsWith(
        wxString::Format("\nCompared with history entry %ld (Bank 6, Get, %s): 1 same, 1 "
                         "different, 1 left only, 1 right only, 46 empty",
                         kept.id, kept.time.Format("%Y-%m-%d %H:%M:%S"))))
        << view->GetSummary();
    EXPECT_FALSE(view->CompareWithHistoryEntry(kept.id + 1, error));

    // Copy slot 2 from the other bank, move slot 18's program to slot 3, undo
    // the move: only the copy is left, and the title says there are edits.
    view->SelectSlot(1);
    EXPECT_TRUE(view->CopyFromOther());
    EXPECT_EQ(Cell(list, 1, CBankView::kState), "same");
    view->SelectSlot(17);
    EXPECT_TRUE(view->MoveSelected(2));
    EXPECT_EQ(view->GetSelectedSlot(), 2);
    EXPECT_EQ(Cell(list, 2, CBankView::kSize), "250");
    view->Undo();
    EXPECT_EQ(Cell(list, 2, CBankView::kSize), "empty");
    EXPECT_EQ(Cell(list, 17, CBankView::kSize), "250");
    EXPECT_EQ(view->GetTitle(), "*mine.vx4_bank - Bank");

    // A row dragged onto another: the two programs swap, and Undo swaps them back.
    view->SelectSlot(0);
    wxListEvent drag(wxEVT_LIST_BEGIN_DRAG, list->GetId());
    drag.m_itemIndex = 0;
    drag.SetEventObject(list);
    list->GetEventHandler()->ProcessEvent(drag);
    wxRect target;
    ASSERT_TRUE(list->GetItemRect(30, target));
    list->EnsureVisible(30);
    ASSERT_TRUE(list->GetItemRect(30, target));
    wxMouseEvent drop(wxEVT_LEFT_UP);
    drop.SetPosition(target.GetPosition() + wxPoint(10, target.height / 2));
    drop.SetEventObject(list);
    list->GetEventHandler()->ProcessEvent(drop);
    EXPECT_EQ(Cell(list, 30, CBankView::kFingerprint), mine.At(0)->Fingerprint());
    EXPECT_EQ(Cell(list, 0, CBankView::kSize), "empty");
    view->Undo();
    EXPECT_EQ(Cell(list, 0, CBankView::kFingerprint), mine.At(0)->Fingerprint());

    // Saved under a new name: a bank Send accepts once the program too large is gone.
    view->SelectSlot(17);
    EXPECT_TRUE(view->ClearSelected());
    const wxString saved = folder + "/saved.vx4_bank";
    ASSERT_TRUE(view->SaveAs(saved));
    EXPECT_EQ(view->GetTitle(), "saved.vx4_bank - Bank");
    CBankArchiveCheck check;
    EXPECT_TRUE(check.Verify(saved)) << check.GetErrorText();
    CBankSlots back;
    ASSERT_TRUE(ReadBankSlots(saved, back, error)) << error;
    EXPECT_EQ(back, view->GetDocument().GetSlots());
    EXPECT_TRUE(back.At(1)->SameAs(*theirs.At(1)));

    // Closing with an edit asks: Cancel keeps the window, No closes it unsaved.
    view->SelectSlot(0);
    EXPECT_TRUE(view->ClearSelected());
    wxTEST_DIALOG(view->Close(), wxExpectModal<wxMessageDialog>(wxID_CANCEL));
    EXPECT_TRUE(alive);
    wxTEST_DIALOG(view->Close(), wxExpectModal<wxMessageDialog>(wxID_NO));
    EXPECT_TRUE(BevraTest::WaitFor("the bank window to go", [&] { return !alive; }));
    ASSERT_TRUE(ReadBankSlots(saved, back, error)) << error;
    EXPECT_TRUE(back.At(0).has_value()) << "No saves nothing";
}

// Redo brings back an undone edit, and Save replaces the opened file by a
// complete new one, leaving nothing else in its folder.
TEST_F(BankView, RedoAndSaveOverTheOpenedFile) {
    CBankSlots mine;
    mine.Set(0, Program(14, 1));
    mine.Set(1, Program(20, 2));
    const wxString folder = MakeFolder("save");
    const wxString path = folder + "/mine.vx4_bank";
    wxString error;
    ASSERT_TRUE(WriteBankSlots(mine, path, error)) << error;
    CBankView* view = CBankView::Open(frame, path, error);
    ASSERT_NE(view, nullptr) << error;
    wxWeakRef<CBankView> alive(view);
    wxListCtrl* list = view->GetList();

    view->SelectSlot(0);
    ASSERT_TRUE(view->MoveSelected(5));
    view->Undo();
    EXPECT_EQ(Cell(list, 5, CBankView::kSize), "empty");
    view->Redo();
    EXPECT_EQ(Cell(list, 0, CBankView::kSize), "empty");
    EXPECT_EQ(Cell(list, 5, CBankView::kSize), "14");
    EXPECT_EQ(view->GetTitle(), "*mine.vx4_bank - Bank");

    ASSERT_TRUE(view->Save());
    EXPECT_EQ(view->GetTitle(), "mine.vx4_bank - Bank");
    CBankSlots back;
    ASSERT_TRUE(ReadBankSlots(path, back, error)) << error;
    EXPECT_FALSE(back.At(0).has_value());
    ASSERT_TRUE(back.At(5).has_value());
    EXPECT_EQ(back.At(5)->data, BankTest::ProgramData(14, 1));
    ASSERT_TRUE(back.At(1).has_value());
    EXPECT_EQ(back.At(1)->data, BankTest::ProgramData(20, 2));
    EXPECT_EQ(back.Count(), 2);
    wxArrayString files;
    wxDir::GetAllFiles(folder, &files);
    EXPECT_EQ(files, wxArrayString(1, &path)) << "no temporary file is left";

    // Saved: closing asks nothing.
    {
        BevraTest::CTestModalHook noQuestion(__FILE__, __LINE__, "Close");
        view->Close();
        noQuestion.CheckUnmetExpectations();
    }
    EXPECT_TRUE(BevraTest::WaitFor("the bank window to go", [&] { return !alive; }));
}

TEST_F(BankView, AFileThatCannotBeReadOpensNoWindow) {
    wxString error;
    EXPECT_EQ(CBankView::Open(frame, MakeFolder("x") + "/missing.vx4_bank", error), nullptr);
    EXPECT_TRUE(error.StartsWith("File ")) << error;
}

// Every entry of the bank window's menus has a keyboard letter of its own.
TEST_F(BankView, EveryMenuEntryHasItsOwnLetter) {
    CBankSlots mine;
    mine.Set(0, Program(14, 1));
    const wxString path = MakeFolder("banks") + "/mine.vx4_bank";
    wxString error;
    ASSERT_TRUE(WriteBankSlots(mine, path, error)) << error;
    CBankView* view = CBankView::Open(frame, path, error);
    ASSERT_NE(view, nullptr) << error;
    EXPECT_EQ(BevraTest::SharedMnemonics(*view->GetMenuBar()), std::vector<std::string>());
    view->Destroy();
}

// Alt+Down pressed on the keyboard while the list has the focus moves the
// program, as Edit > Move Down does, instead of only moving the selection.
TEST_F(BankView, AltDownMovesTheProgramWhileTheListHasTheFocus) {
    CBankSlots mine;
    mine.Set(4, Program(14, 1));
    const wxString path = MakeFolder("banks") + "/mine.vx4_bank";
    wxString error;
    ASSERT_TRUE(WriteBankSlots(mine, path, error)) << error;
    CBankView* view = CBankView::Open(frame, path, error);
    ASSERT_NE(view, nullptr) << error;
    wxListCtrl* list = view->GetList();
    view->SelectSlot(4);
    view->Raise();
    list->SetFocus();
    wxUIActionSimulator keyboard;
    // Without a window manager the keys go where the pointer is.
    keyboard.MouseMove(list->GetScreenRect().GetPosition() + wxPoint(40, 60));
    ASSERT_TRUE(BevraTest::WaitFor("the list to have the focus", [&] {
        const wxWindow* focus = wxWindow::FindFocus();
        return focus != nullptr && (focus == list || focus->GetParent() == list);
    }));
    ASSERT_TRUE(keyboard.KeyDown(WXK_DOWN, wxMOD_ALT));
    ASSERT_TRUE(keyboard.KeyUp(WXK_DOWN, wxMOD_ALT));
    EXPECT_TRUE(BevraTest::WaitFor("the program to move to slot 6",
                                   [&] { return Cell(list, 5, CBankView::kSize) == "14"; }));
    EXPECT_EQ(Cell(list, 4, CBankView::kSize), "empty");
    EXPECT_EQ(view->GetSelectedSlot(), 5);
    EXPECT_TRUE(view->GetDocument().CanUndo());
    view->Undo();
    view->Destroy();
}

// The drum's banks as a connected drum gives them, without a drum.
class CFakeDrum : public IDrumBankSource {
public:
    CFakeDrum(int32_t lastJobBank_, CBankSlots slots_)
        : lastJobBank(lastJobBank_), slots(std::move(slots_)) {}
    wxString WhyNoDrumBank() const override { return wxString(); }
    DrumReadResult ReadDrumBank(wxWindow*, int32_t bank, CBankSlots& read, wxString&) override {
        reads.push_back(bank);
        read = slots;
        return DrumReadResult::kRead;
    }
    int32_t GetLastJobBank() const override { return lastJobBank; }

    std::vector<int32_t> reads;

private:
    int32_t lastJobBank;
    CBankSlots slots;
};

// Compare With Drum Bank... shows the eight banks at once with the last job's
// bank chosen; once a job has written to the bank compared with, the window
// says the compare is out of date.
TEST_F(BankView, CompareWithDrumBankOffersEveryBankAndKnowsWhenItIsOutOfDate) {
    CBankSlots mine;
    mine.Set(0, Program(14, 1));
    const wxString path = MakeFolder("banks") + "/mine.vx4_bank";
    wxString error;
    ASSERT_TRUE(WriteBankSlots(mine, path, error)) << error;
    CBankView* view = CBankView::Open(frame, path, error);
    ASSERT_NE(view, nullptr) << error;
    CFakeDrum drum(5, mine);
    view->SetDrumSource(&drum);

    struct Seen {
        std::vector<wxString> banks;
        bool allInView = false;
        int chosen = -1;
    };
    const auto compare = [&](Seen& seen, int answer) {
        const int id = view->GetMenuBar()->FindMenuItem("File", "Compare With Drum Bank...");
        ASSERT_NE(id, wxNOT_FOUND);
        wxCommandEvent command(wxEVT_MENU, id);
        wxTEST_DIALOG(view->ProcessWindowEvent(command),
                      BevraTest::CAnswerDialog<CDialogDrumBank>([&](CDialogDrumBank& ask) {
                          wxRadioBox* banks = ask.GetBanks();
                          seen.allInView = ask.GetClientRect().Contains(banks->GetRect());
                          for (unsigned i = 0; i < banks->GetCount(); ++i) {
                              seen.banks.push_back(banks->GetString(i));
                              seen.allInView = seen.allInView && banks->IsItemShown(i);
                          }
                          seen.chosen = ask.GetBank();
                          banks->SetSelection(answer);
                          return wxID_OK;
                      }));
    };
    Seen first;
    ASSERT_NO_FATAL_FAILURE(compare(first, 2));
    EXPECT_EQ(first.banks, (std::vector<wxString>{"Bank 1", "Bank 2", "Bank 3", "Bank 4", "Bank 5",
                                                  "Bank 6", "Bank 7", "Bank 8"}));
    EXPECT_TRUE(first.allInView);
    EXPECT_EQ(first.chosen, 5) << "the last job's bank";
    EXPECT_EQ(drum.reads, std::vector<int32_t>{2});
    const wxString compared = "\nCompared with Bank 3 on the drum: 1 same, 0 different, 0 left "
                              "only, 0 right only, 49 empty";
    EXPECT_TRUE(view->GetSummary().EndsWith(compared)) << view->GetSummary();

    // A job on another bank changes nothing; one on Bank 3 makes the compare stale.
    CBankView::DrumBankWritten(frame, 5);
    EXPECT_FALSE(view->IsComparisonStale());
    CBankView::DrumBankWritten(frame, 2);
    EXPECT_TRUE(view->IsComparisonStale());
    EXPECT_TRUE(view->GetSummary().EndsWith(
        compared + "\nOut of date: a job has written to Bank 3 since it was read. "
                   "File > Compare With Drum Bank... reads it again."))
        << view->GetSummary();

    // Read again: current. The bank this window read last is proposed now.
    Seen again;
    ASSERT_NO_FATAL_FAILURE(compare(again, 2));
    EXPECT_EQ(again.chosen, 2);
    EXPECT_FALSE(view->IsComparisonStale());
    EXPECT_TRUE(view->GetSummary().EndsWith(compared)) << view->GetSummary();
    view->Destroy();
}

// The view of a bank and its compare with another, for the user guide.
TEST_F(BankView, Screenshot) {
    const wxString folder = BevraTest::ScreenshotFolder(MakeFolder("screenshots"));
    CBankSlots mine;
    CBankSlots theirs;
    for (int32_t slot = 0; slot < 50; ++slot) {
        if (slot % 7 == 3)
            continue;
        const uint8_t seed = static_cast<uint8_t>(slot);
        mine.Set(slot, Program(slot == 12 ? 250 : 150 + slot, seed));
        if (slot % 5 != 1)
            theirs.Set(slot, Program(slot % 4 == 2 ? 140 : 150 + slot, seed));
    }
    const wxString banks = MakeFolder("banks");
    wxString error;
    ASSERT_TRUE(WriteBankSlots(mine, banks + "/Live set.vx4_bank", error)) << error;
    ASSERT_TRUE(WriteBankSlots(theirs, banks + "/Rehearsal.vx4_bank", error)) << error;
    BevraTest::RunEventsFor(std::chrono::milliseconds(1500));
    CBankView* view = CBankView::Open(frame, banks + "/Live set.vx4_bank", error);
    ASSERT_NE(view, nullptr) << error;
    const auto take = [&](const char* name) {
        view->Raise();
        BevraTest::RunEventsFor(std::chrono::milliseconds(1500));
        EXPECT_TRUE(BevraTest::GrabWindow(*view, folder + "/" + name));
    };
    view->SelectSlot(12);
    take("bank-view.png");
    ASSERT_TRUE(view->CompareWithFile(banks + "/Rehearsal.vx4_bank", error)) << error;
    view->SelectSlot(2);
    take("bank-compare.png");
    view->Destroy();
}

} // namespace
