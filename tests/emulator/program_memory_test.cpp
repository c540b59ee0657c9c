// The emulated drum's program memory: the seed, program folders and the listing.
#include "emulator/program_memory.h"

#include <fstream>
#include <gtest/gtest.h>

#include "pexa/port/packers.h"
#include "tests/support/scratch_folder.h"

namespace {

using Emulator::CProgramMemory;
using Emulator::kBankCount;
using Emulator::kBankSlots;
using Emulator::Program;

// Checks the emulated drum's program memory: seeding, the limits of a slot, saving to and loading
// from a folder, and the text listing. This helper compares two memories slot by slot through Get,
// and the seed and folder tests rest on it. The folder tests write into a scratch folder, load it
// into a second memory and expect the two to be equal, or damage the folder and expect the old
// contents to survive.
bool SameMemory(const CProgramMemory& a, const CProgramMemory& b) {
    for (int bank = 0; bank < kBankCount; ++bank)
        for (int slot = 0; slot < kBankSlots; ++slot)
            if (!(a.Get(bank, slot) == b.Get(bank, slot)))
                return false;
    return true;
}

TEST(EmulatorMemory, SeedGivesRealisticProgramsThatTravelWhole) {
    CProgramMemory memory;
    memory.Seed(1);
    int empty = 0;
    int veryShort = 0;
    for (int bank = 0; bank < kBankCount; ++bank) {
        for (int slot = 0; slot < kBankSlots; ++slot) {
            const Program& program = memory.Get(bank, slot);
            if (!program.present) {
                ++empty;
                continue;
            }
            const auto size = static_cast<uint32_t>(program.data.size());
            EXPECT_LE(size, Emulator::kMaxProgramSize);
            // Below 0x80 the attribute fits into one MIDI data byte.
            EXPECT_LT(program.attribute, 0x80);
            EXPECT_TRUE(Pexa::Port::CanPackBytes(size, program.data.data()));
            // Seeded sizes form two groups, below 8 bytes or at least 150; a size in between fails
            // here.
            if (size < 8)
                ++veryShort;
            else
                EXPECT_GE(size, 150u);
        }
    }
    EXPECT_GT(empty, 10);
    EXPECT_LT(empty, 120);
    EXPECT_GT(veryShort, 2);
    EXPECT_LT(veryShort, 40);

    CProgramMemory again;
    again.Seed(1);
    EXPECT_TRUE(SameMemory(memory, again));
    // Seeding again replaces what the first seed put there.
    again.Seed(2);
    EXPECT_FALSE(SameMemory(memory, again));
}

TEST(EmulatorMemory, SetRefusesWhatADrumCannotHold) {
    CProgramMemory memory;
    Program program;
    program.present = true;
    // 246 bytes is one more than a slot takes; 245 just fits.
    program.data.assign(246, 0);
    EXPECT_FALSE(memory.Set(0, 0, program));
    program.data.resize(245);
    EXPECT_TRUE(memory.Set(0, 0, program));
    EXPECT_FALSE(memory.Set(8, 0, program));
    EXPECT_FALSE(memory.Set(0, 50, program));
    // Reading outside the memory gives a program that is not present.
    EXPECT_FALSE(memory.Get(-1, 0).present);
}

TEST(EmulatorMemory, ProgramFilesGiveTheSameMemoryBack) {
    BevraTest::CScratchFolder folder("emulator_memory");
    const std::string path = folder.Path().string();
    CProgramMemory memory;
    memory.Seed(7);
    ASSERT_EQ(memory.Save(path), "");
    // The file must exist exactly when the slot is filled, so both sides are compared as truth
    // values. Folder names count banks from 1, file names count slots from 0.
    EXPECT_TRUE(std::filesystem::exists(path + "/Bank 1/Program 000.vx4p") ==
                memory.Get(0, 0).present);
    CProgramMemory loaded;
    ASSERT_EQ(loaded.Load(path), "");
    EXPECT_TRUE(SameMemory(memory, loaded));

    // A slot emptied since is emptied on disk too.
    int bank = 0;
    int slot = 0;
    while (!memory.Get(bank, slot).present)
        ++slot;
    // An empty program clears the slot. If Save left the old file behind, the next Load would
    // bring the program back.
    memory.Set(bank, slot, Program());
    ASSERT_EQ(memory.Save(path), "");
    // This memory still holds the program from its first load, so Load must also clear slots that
    // have no file.
    ASSERT_EQ(loaded.Load(path), "");
    EXPECT_TRUE(SameMemory(memory, loaded));
}

TEST(EmulatorMemory, BadFoldersAreReportedAndLeaveTheMemoryAlone) {
    BevraTest::CScratchFolder folder("emulator_memory");
    const std::string path = folder.Path().string();
    CProgramMemory memory;
    memory.Seed(3);
    const CProgramMemory before = memory;
    EXPECT_NE(memory.Load(path + "/missing"), "");
    std::filesystem::create_directories(path + "/Bank 2");
    // The temporary stream closes at the end of the statement, so the text is on disk before Load
    // reads it.
    std::ofstream(path + "/Bank 2/Program 004.vx4p") << "not a program file";
    const std::string error = memory.Load(path);
    EXPECT_NE(error.find("Program 004.vx4p"), std::string::npos) << error;
    // Load must not have applied a part of the folder before it met the bad file.
    EXPECT_TRUE(SameMemory(memory, before));
}

TEST(EmulatorMemory, ListingHasOneLinePerSlot) {
    CProgramMemory memory;
    Program program;
    program.present = true;
    program.attribute = 0x12;
    program.data = {0x00, 0xAB};
    memory.Set(1, 3, program);
    const std::string listing = memory.Listing();
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), kBankCount * kBankSlots);
    EXPECT_NE(listing.find("bank 1 slot 00 empty\n"), std::string::npos);
    // Bank index 1 is listed as bank 2, while slot 3 keeps its number. The attribute is
    // hexadecimal, 0x12 as "12".
    EXPECT_NE(listing.find("bank 2 slot 03 attribute 12 size 2 data 00 AB\n"), std::string::npos);
}

} // namespace
