// The slot table of a bank: fingerprints, the compare of two banks, the preview
// of a Send, and reading and writing archives as Get Bank writes them.
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "file/sha256.h"
#include "manager/bank_check.h"
#include "manager/bank_document.h"
#include "manager/bank_slots.h"
#include "tests/support/bank_files.h"
#include "tests/support/scratch_folder.h"

namespace {

using namespace BankTest;

// The four inputs meet the different ways SHA-256 pads: nothing at all, a short text in one
// 64-byte block, 56 bytes whose padding no longer fits and spills into a second block, and a
// million bytes, which fill 15625 blocks exactly and so need one more for the padding alone.
TEST(Sha256, KnownDigests) {
    const struct {
        const char* description;
        std::string input;
        const char* digest;
    } cases[] = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"a million a", std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(File::Sha256Hex(reinterpret_cast<const uint8_t*>(c.input.data()), c.input.size()),
                  c.digest);
    }
}

// The data follows from size and seed, so two calls with the same arguments give equal programs
// and a changed seed gives other data of the same size. Tests rely on both.
SlotProgram Program(size_t size, uint8_t seed, int32_t attribute = 0x12) {
    SlotProgram program;
    program.data = ProgramData(size, seed);
    program.attribute = attribute;
    return program;
}

TEST(BankSlots, ProgramsShowSizeFingerprintAndWhetherTheyCanBeSent) {
    SlotProgram abc;
    abc.data = {'a', 'b', 'c'};
    // A program's fingerprint is the first eight hex digits of the SHA-256 of its data: "abc"
    // hashes to ba7816bf8f01..., the digest in the table above, and shows as ba7816bf.
    EXPECT_EQ(abc.Fingerprint(), "ba7816bf");
    // 245 bytes is the largest size that can still be sent, so the limit is tested on both sides
    // of the step.
    EXPECT_FALSE(Program(245, 1).Oversized());
    EXPECT_TRUE(Program(246, 1).Oversized());
    // The attribute is part of the program, not of its fingerprint.
    EXPECT_EQ(Program(14, 1, 1).Fingerprint(), Program(14, 1, 2).Fingerprint());
    EXPECT_FALSE(Program(14, 1, 1).SameAs(Program(14, 1, 2)));

    CBankSlots bank;
    // A bank without programs has an empty text as its fingerprint, not the digest of no bytes.
    EXPECT_EQ(bank.Fingerprint(), "");
    bank.Set(3, Program(14, 1));
    CBankSlots moved;
    // The same program one slot further on. The slot number has to take part in the bank's
    // fingerprint and in the compare, or a shifted bank would pass for the same one.
    moved.Set(4, Program(14, 1));
    EXPECT_EQ(bank.Count(), 1);
    EXPECT_NE(bank.Fingerprint(), moved.Fingerprint());
    EXPECT_NE(bank, moved);
    // Setting nullopt empties a slot. Afterwards both banks hold the same program in slot 3 only,
    // and must be equal although one of them once held something in slot 4.
    moved.Set(4, std::nullopt);
    moved.Set(3, Program(14, 1));
    EXPECT_EQ(bank.Fingerprint(), moved.Fingerprint());
    EXPECT_EQ(bank, moved);
}

TEST(BankSlots, CompareGivesEachSlotItsStateAndCountsThem) {
    const struct {
        const char* description;
        std::optional<SlotProgram> left;
        std::optional<SlotProgram> right;
        SlotState state;
    } rows[] = {
        {"same program", Program(14, 1), Program(14, 1), SlotState::kSame},
        {"other data", Program(14, 1), Program(14, 2), SlotState::kDifferent},
        {"other size", Program(14, 1), Program(21, 1), SlotState::kDifferent},
        {"other attribute", Program(14, 1, 1), Program(14, 1, 2), SlotState::kDifferent},
        {"left only", Program(14, 1), std::nullopt, SlotState::kLeftOnly},
        {"right only", std::nullopt, Program(14, 1), SlotState::kRightOnly},
    };
    CBankSlots left;
    CBankSlots right;
    // The rows go into slots 10 to 15 in table order. Slot 0 stays empty on both sides, which the
    // check for kEmpty below needs.
    int32_t slot = 10;
    for (const auto& row : rows) {
        left.Set(slot, row.left);
        right.Set(slot, row.right);
        ++slot;
    }
    // The states are indexed by slot number, so the second loop has to start at 10 again and walk
    // the rows in the same order.
    const BankComparison comparison = CompareBankSlots(left, right);
    slot = 10;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.description);
        EXPECT_EQ(comparison.states[slot++], row.state);
    }
    EXPECT_EQ(comparison.states[0], SlotState::kEmpty);
    // All 50 slots are counted: the six rows give 1 + 3 + 1 + 1, and the remaining 44 are empty on
    // both sides.
    EXPECT_EQ(ComparisonSummary(comparison),
              "1 same, 3 different, 1 left only, 1 right only, 44 empty");
    EXPECT_STREQ(GetSlotStateName(SlotState::kRightOnly), "right only");
}

TEST(BankSlots, PreviewOfASendSaysWhatEachSlotGets) {
    CBankSlots drum;
    CBankSlots file;
    drum.Set(0, Program(14, 1));
    file.Set(0, Program(14, 1)); // already there
    drum.Set(1, Program(14, 1));
    file.Set(1, Program(14, 2)); // changes
    file.Set(2, Program(14, 3)); // new where there was none
    drum.Set(7, Program(14, 4)); // the file has nothing for it
    drum.Set(9, Program(14, 5));
    // The drum's bank comes first and the file's second; swapped, added and kept would change
    // places. Slots that are empty on both sides, such as 3, appear in none of the four lists.
    const SendPreview preview = PreviewSend(drum, file);
    EXPECT_EQ(preview.same, std::vector<int32_t>{0});
    EXPECT_EQ(preview.change, std::vector<int32_t>{1});
    EXPECT_EQ(preview.added, std::vector<int32_t>{2});
    EXPECT_EQ(preview.kept, (std::vector<int32_t>{7, 9}));
    EXPECT_TRUE(preview.WritesAnything());
    // A bank compared with itself has each of its programs in the same list, so there is nothing
    // to write.
    EXPECT_FALSE(PreviewSend(drum, drum).WritesAnything());
}

class BankSlotsFileTest : public ::testing::Test {
protected:
    // Declared before root, because members are initialised in the order of their declaration and
    // root takes its path from the scratch folder.
    BevraTest::CScratchFolder scratch{"bank_slots_test"};
    const fs::path root = scratch.Path();
};

TEST_F(BankSlotsFileTest, ReadsAnArchiveAsGetWroteIt) {
    fs::create_directories(root / "bank");
    WriteProgram(root / "bank" / "Program 000.vx4p", 0, ProgramData(14, 1), 0x12, 0x45);
    // 250 bytes is over the sending limit of 245. Reading a bank must accept it all the same; only
    // a Send has to refuse it.
    WriteProgram(root / "bank" / "Program 017.vx4p", 17, ProgramData(250, 2), 0x07);
    ASSERT_TRUE(ZipFolder(root / "bank", root / "bank.vx4_bank"));

    CBankSlots slots;
    wxString error;
    ASSERT_TRUE(ReadBankSlots(W(root / "bank.vx4_bank"), slots, error)) << error;
    EXPECT_EQ(slots.Count(), 2);
    ASSERT_TRUE(slots.At(0));
    EXPECT_EQ(slots.At(0)->data, ProgramData(14, 1));
    EXPECT_EQ(slots.At(0)->location, 0x45u);
    // Too large to send, yet shown: it is what the drum held.
    ASSERT_TRUE(slots.At(17));
    EXPECT_TRUE(slots.At(17)->Oversized());
    EXPECT_EQ(slots.At(17)->attribute, 0x07);

    // Two programs for slot index 3. The error text counts from 1, so it speaks of destination 4.
    MakeBank(root, root / "twice.vx4_bank", {3, 3});
    EXPECT_FALSE(ReadBankSlots(W(root / "twice.vx4_bank"), slots, error));
    EXPECT_EQ(error, "There was a problem with the bank archive:\n\n"
                     "Several programs want program destination 4");
    EXPECT_FALSE(ReadBankSlots(W(root / "missing.vx4_bank"), slots, error));
    EXPECT_EQ(error, "File " + W(root / "missing.vx4_bank") + " does not exist");
}

TEST_F(BankSlotsFileTest, WrittenArchivePassesSendChecksAndReadsBackIdentical) {
    CBankSlots slots;
    slots.Set(0, Program(14, 1));
    // The largest size that may be sent, with an attribute of its own, and below it the last slot
    // of a bank: the edges that a written archive must carry through the checks.
    slots.Set(12, Program(245, 2, 0x33));
    slots.Set(49, Program(7, 3));
    const fs::path archive = root / "saved.vx4_bank";
    // Something that is no archive already stands at the target, so the write below also has to
    // replace an existing file.
    WriteBytes(archive, "older file");
    wxString error;
    ASSERT_TRUE(WriteBankSlots(slots, W(archive), error)) << error;

    std::vector<std::string> names = EntryNames(archive);
    // Sorted, so that the test does not depend on the order in which the archive lists its
    // entries.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Program 000.vx4p", "Program 012.vx4p",
                                               "Program 049.vx4p"}));
    CBankArchiveCheck check;
    EXPECT_TRUE(check.Verify(W(archive))) << check.GetErrorText();
    CBankSlots back;
    ASSERT_TRUE(ReadBankSlots(W(archive), back, error)) << error;
    EXPECT_EQ(back, slots);
    EXPECT_EQ(back.Fingerprint(), slots.Fingerprint());

    // An empty bank is no archive: the file there stays.
    EXPECT_FALSE(WriteBankSlots(CBankSlots(), W(archive), error));
    // Reads the file again after the refused write. It must still give the three programs saved
    // before.
    ASSERT_TRUE(ReadBankSlots(W(archive), back, error)) << error;
    EXPECT_EQ(back, slots);
}

// Slot numbers 0 to 49 of the programs a document holds, by the seed of their data.
std::vector<int> Seeds(const CBankDocument& document) {
    std::vector<int> seeds;
    // Looks at the first six slots only, which is as far as the edits below reach.
    for (int32_t slot = 0; slot < 6; ++slot) {
        const CBankSlots::Slot& program = document.GetSlots().At(slot);
        // 0 stands for an empty slot, and also for a program that is not 14 bytes made from a seed
        // of 1 to 9, so tests that use this helper have to keep to such programs.
        int seed = 0;
        // The test of program in the loop condition keeps an empty slot from being dereferenced.
        for (int candidate = 1; candidate < 10 && program; ++candidate)
            if (program->data == ProgramData(14, static_cast<uint8_t>(candidate)))
                seed = candidate;
        seeds.push_back(seed);
    }
    return seeds;
}

TEST_F(BankSlotsFileTest, EditsUndoRedoAndSaveAsAValidBank) {
    CBankSlots start;
    start.Set(0, Program(14, 1));
    start.Set(1, Program(14, 2));
    start.Set(2, Program(14, 3));
    const fs::path archive = root / "bank.vx4_bank";
    wxString error;
    ASSERT_TRUE(WriteBankSlots(start, W(archive), error)) << error;
    CBankDocument document;
    ASSERT_TRUE(document.Open(W(archive), error)) << error;
    EXPECT_FALSE(document.IsModified());

    // Each edit, then what the first six slots hold (by data seed, 0 empty).
    const struct {
        const char* description;
        std::function<bool(CBankDocument&)> edit;
        bool changes;
        std::vector<int> after;
    } edits[] = {
        {"move into an empty slot",
         [](CBankDocument& d) { return d.Move(0, 4); },
         true,
         {0, 2, 3, 0, 1, 0}},
        {"move onto a program swaps",
         [](CBankDocument& d) { return d.Move(1, 2); },
         true,
         {0, 3, 2, 0, 1, 0}},
        {"move between two empty slots",
         [](CBankDocument& d) { return d.Move(3, 5); },
         false,
         {0, 3, 2, 0, 1, 0}},
        {"copy from the other side",
         [](CBankDocument& d) { return d.Put(5, Program(14, 7)); },
         true,
         {0, 3, 2, 0, 1, 7}},
        {"the same program again",
         [](CBankDocument& d) { return d.Put(5, Program(14, 7)); },
         false,
         {0, 3, 2, 0, 1, 7}},
        {"clear", [](CBankDocument& d) { return d.Clear(2); }, true, {0, 3, 0, 0, 1, 7}},
        {"clear an empty slot",
         [](CBankDocument& d) { return d.Clear(2); },
         false,
         {0, 3, 0, 0, 1, 7}},
    };
    // Starts with the bank as opened and grows only by edits that changed something. Four of the
    // seven edits do, which makes five states; an edit without effect that still left an undo step
    // would put the walk back out of step with this list.
    std::vector<std::vector<int>> states = {Seeds(document)};
    for (const auto& row : edits) {
        SCOPED_TRACE(row.description);
        EXPECT_EQ(row.edit(document), row.changes);
        EXPECT_EQ(Seeds(document), row.after);
        if (row.changes)
            states.push_back(row.after);
    }
    EXPECT_TRUE(document.IsModified());
    // Undo walks back through every edit that changed something, Redo forward again.
    for (size_t i = states.size() - 1; i > 0; --i) {
        // The index runs from 4 down to 1, and each Undo must show the state before it, ending at
        // the bank as opened.
        ASSERT_TRUE(document.CanUndo());
        document.Undo();
        EXPECT_EQ(Seeds(document), states[i - 1]);
    }
    EXPECT_FALSE(document.CanUndo());
    // Back at the state that was opened, the document counts as unmodified although edits were
    // made and can be redone.
    EXPECT_FALSE(document.IsModified());
    while (document.CanRedo())
        document.Redo();
    EXPECT_EQ(Seeds(document), states.back());
    // A new edit after an undo drops what could be redone.
    document.Undo();
    // The undo above brought slot 2 back, giving {0, 3, 2, 0, 1, 7}. This edit starts a new branch
    // from there, so the undone clear can no longer be redone.
    EXPECT_TRUE(document.Clear(1));
    EXPECT_FALSE(document.CanRedo());
    // Takes the clear of slot 1 back. Clearing slot 4 then leaves {0, 3, 2, 0, 0, 7}, the three
    // programs counted at the end.
    document.Undo();
    document.Clear(4);

    const fs::path saved = root / "saved.vx4_bank";
    // Saving under another path also moves the document there: GetPath gives the new file, and the
    // state just saved becomes the unmodified one.
    ASSERT_TRUE(document.Save(error, W(saved))) << error;
    EXPECT_FALSE(document.IsModified());
    EXPECT_EQ(document.GetPath(), W(saved));
    CBankArchiveCheck check;
    EXPECT_TRUE(check.Verify(W(saved))) << check.GetErrorText();
    CBankSlots back;
    ASSERT_TRUE(ReadBankSlots(W(saved), back, error)) << error;
    EXPECT_EQ(back, document.GetSlots());
    EXPECT_EQ(back.Count(), 3);
}

} // namespace
