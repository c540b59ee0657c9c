// The window of a bank file: its 50 slots, sorting, the compare with another
// bank, the edits with Undo, Save As and the question on closing with edits.
#include <gtest/gtest.h>
#include <vector>
#include <wx/dir.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "bank_dialog_support.h"
#include "dialogs/bank_view.h"
#include "manager/bank_check.h"
#include "tests/support/bank_files.h"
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
