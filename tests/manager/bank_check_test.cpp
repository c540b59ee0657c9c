// The checks of a bank archive before Send Bank: the destination table, the
// programs in sending order, and the exact text of every refusal.
#include <climits>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include <wx/utils.h>

#include "manager/bank_check.h"
#include "tests/support/bank_files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scratch_folder.h"

namespace {

using namespace BankTest;

// Slots run from 0 to 49, but the text for a slot taken twice counts from 1, so slot 4 is
// "destination 5". The text for a slot out of range gives the number as it was read, and negative
// ones get the same ">= 50" wording.
TEST(DestinationTable, TakesEachSlotOnceAndRefusesOutOfRange) {
    const struct {
        const char* description;
        std::vector<int32_t> slots;
        bool passes;
        const char* message;
    } cases[] = {
        {"all fifty", {}, true, "Success"},
        {"4 twice", {4, 4}, false, "Several programs want program destination 5"},
        {"0 twice", {0, 1, 0}, false, "Several programs want program destination 1"},
        {"50", {50}, false, "Program meta data is invalid (entry 50 >= 50)"},
        {"-1", {-1}, false, "Program meta data is invalid (entry -1 >= 50)"},
        {"most negative",
         {INT32_MIN},
         false,
         "Program meta data is invalid (entry -2147483648 >= 50)"},
        {"49 and 0", {49, 0}, true, "Success"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        // A new table for each row, since it remembers the slots already taken.
        CDestinationTable table;
        std::vector<int32_t> slots = c.slots;
        // An empty list stands for all the slots from 0 to 49.
        if (slots.empty())
            for (int32_t i = 0; i < 50; ++i)
                slots.push_back(i);
        bool passed = true;
        // Only the last answer is kept, so in a row that must fail the refused slot has to come
        // last, like the second 0 in {0, 1, 0}.
        for (int32_t slot : slots)
            passed = table.Check(slot);
        EXPECT_EQ(passed, c.passes);
        EXPECT_EQ(table.GetMessage(), c.message);
    }
}

// Run unpacks into a folder given by the caller, so `work` is made up front. `scratch` is declared
// first because the paths below are derived from it.
class BankCheckTest : public ::testing::Test {
protected:
    BankCheckTest() { fs::create_directories(work); }
    BevraTest::CScratchFolder scratch{"bank_check_test"};
    const fs::path root = scratch.Path();
    const fs::path work = root / "work";
    const fs::path archive = root / "bank.vx4_bank";
};

// By file name the slots would come as 17, 49, 0, which is neither their order in the archive's
// folder listing by chance nor slot order, so a check that sorted by name would fail here.
TEST_F(BankCheckTest, ListsEveryProgramWithTheSlotOfItsMetaData) {
    fs::create_directories(root / "bank");
    // Names and slots disagree on purpose: the slot comes from the file.
    WriteProgram(root / "bank" / "Program 000.vx4p", 17, ProgramData(14, 1));
    WriteProgram(root / "bank" / "zzz.vx4p", 0, ProgramData(245, 2));
    WriteProgram(root / "bank" / "a.vx4p", 49, ProgramData(0, 3));
    ASSERT_TRUE(ZipFolder(root / "bank", archive));

    CBankArchiveCheck check;
    ASSERT_TRUE(check.Run(W(archive), W(work))) << check.GetErrorText();
    std::map<std::string, int32_t> slots;
    for (const BankProgram& program : check.GetPrograms()) {
        // The programs lie directly in the work folder, and their paths are those of the unpacked
        // files.
        EXPECT_EQ(fs::path(program.path.ToStdString()).parent_path(), work);
        slots[fs::path(program.path.ToStdString()).filename().string()] = program.slot;
    }
    const std::map<std::string, int32_t> expected = {
        {"Program 000.vx4p", 17}, {"zzz.vx4p", 0}, {"a.vx4p", 49}};
    EXPECT_EQ(slots, expected);
    // Sending order is slot order, whatever order the folder lists them in.
    std::vector<int32_t> order;
    for (const BankProgram& program : check.GetPrograms())
        order.push_back(program.slot);
    EXPECT_EQ(order, (std::vector<int32_t>{0, 17, 49}));
}

TEST_F(BankCheckTest, EveryBrokenArchiveHasItsText) {
    for (const BrokenArchive& row : BrokenArchives()) {
        SCOPED_TRACE(row.description);
        // Each row works in a folder of its own, so files left by one broken archive can't affect
        // the next. The description becomes part of the folder's name.
        BevraTest::CScratchFolder rowScratch(std::string("bank_check_row_") + row.description);
        const fs::path rowWork = rowScratch.Path() / "work";
        fs::create_directories(rowWork);
        const fs::path rowArchive = rowScratch.Path() / "bank.vx4_bank";
        row.make(rowScratch.Path(), rowArchive);

        CBankArchiveCheck check;
        EXPECT_FALSE(check.Run(W(rowArchive), W(rowWork)));
        EXPECT_EQ(check.GetErrorText(), TextFor(row, rowArchive));
        // A refused archive gives no programs at all, not even those read before the fault was
        // found, so nothing of it can be sent.
        EXPECT_TRUE(check.GetPrograms().empty());
        // Unpacking must stay inside the work folder; this path is one level above it.
        EXPECT_FALSE(fs::exists(rowScratch.Path() / "evil.vx4p"));
    }
}

// Unlike Run, Verify gets no work folder from the caller. TMPDIR points to an empty folder here,
// so whatever it leaves behind shows up there.
TEST_F(BankCheckTest, VerifyChecksInAFolderOfItsOwnAndRemovesIt) {
    const fs::path tmp = root / "tmp";
    fs::create_directories(tmp);
    // Optional, so that this setting can be ended before the other one below begins.
    std::optional<BevraTest::CScopedEnv> tmpdir;
    tmpdir.emplace("TMPDIR", W(tmp));
    MakeBank(root, archive, {3, 0, 49});
    MakeBank(root, root / "twice.vx4_bank", {3, 3});

    CBankArchiveCheck check;
    EXPECT_TRUE(check.Verify(W(archive))) << check.GetErrorText();
    std::set<int32_t> slots;
    for (const BankProgram& program : check.GetPrograms())
        slots.insert(program.slot);
    EXPECT_EQ(slots, (std::set<int32_t>{0, 3, 49}));
    EXPECT_TRUE(fs::is_empty(tmp));

    // The same object is used again after a success, so the earlier result must not show through.
    // The folder has to be gone after a refusal too. Slot 3 is destination 4 in the text.
    EXPECT_FALSE(check.Verify(W(root / "twice.vx4_bank")));
    EXPECT_EQ(check.GetErrorText(), std::string(kProblem) + "Several programs want program "
                                                            "destination 4");
    EXPECT_TRUE(fs::is_empty(tmp));

    tmpdir.reset();
    // With no folder to create its own in, even a good archive fails, and the text names the temp
    // folder and not the archive.
    const BevraTest::CScopedEnv missing("TMPDIR", W(root / "no such folder"));
    EXPECT_FALSE(check.Verify(W(archive)));
    EXPECT_EQ(check.GetErrorText(), "Unable to create temp dir");
}

} // namespace
