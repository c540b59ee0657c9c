// The emulator's program memory as program files: what it saves on exit it
// loads again, empty programs and empty slots included.
#include <gtest/gtest.h>

#include "emulator/program_memory.h"
#include "tests/support/scratch_folder.h"

namespace {

TEST(EmulatorProgramMemory, SavedMemoryLoadsBackSlotForSlot) {
    BevraTest::CScratchFolder scratch("bevra_program_memory");
    Emulator::CProgramMemory saved;
    saved.Seed(1);
    // The cases a seed may miss: an empty program and an empty slot.
    Emulator::Program empty;
    empty.present = true;
    empty.attribute = 0x21;
    ASSERT_TRUE(saved.Set(0, 0, empty));
    ASSERT_TRUE(saved.Set(0, 1, Emulator::Program()));
    ASSERT_EQ(saved.Save(scratch.Path().string()), "");

    Emulator::CProgramMemory loaded;
    ASSERT_EQ(loaded.Load(scratch.Path().string()), "");
    for (int bank = 0; bank < Emulator::kBanks; ++bank) {
        for (int slot = 0; slot < Emulator::kSlots; ++slot) {
            SCOPED_TRACE(testing::Message() << "bank " << bank << " slot " << slot);
            EXPECT_TRUE(loaded.Get(bank, slot) == saved.Get(bank, slot));
        }
    }
}

} // namespace
