#pragma once
// The emulated drum's program memory: 8 banks of 50 slots, each empty or
// holding one program (its attribute byte and up to 245 data bytes).
//
// Folders of program files use the layout "Bank N/Program NNN.vx4p" (N from
// 1 to 8, NNN the slot from 000 to 049), the names the manager gives the
// files of a bank; a missing file is an empty slot. Each file is a BIN
// program file: value0 the location byte, value1 the slot, value3 the
// attribute, the payload the program's data.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pexa/bank/bank_numbers.h"

namespace Emulator {

using Pexa::Bank::kBankCount;
using Pexa::Bank::kBankSlots;
// The largest program that fits one data message.
constexpr uint32_t kMaxProgramSize = 245;

struct Program {
    bool present = false;
    uint8_t attribute = 0;
    std::vector<uint8_t> data;

    bool operator==(const Program& other) const {
        return present == other.present &&
               (!present || (attribute == other.attribute && data == other.data));
    }
};

class CProgramMemory {
public:
    // Starts empty.
    CProgramMemory();

    // Fills every slot from the pseudo-random generator seeded with `seed`:
    // the same seed gives the same memory on every machine. Most programs
    // have sizes a real one has; some slots are empty and a few programs very
    // short (0, 1 or 7 bytes). Every program travels whole in the 7-bit form.
    void Seed(uint32_t seed);
    void Clear();

    // Banks and slots count from 0; out of range gives an empty program and
    // Set does nothing.
    const Program& Get(int bank, int slot) const;
    // Stores `program`; false (nothing stored) when out of range or when it
    // holds more than kMaxProgramSize bytes.
    bool Set(int bank, int slot, const Program& program);

    // Replaces the memory by the program files under `folder`; an empty
    // string, else the reason (the memory is then left as it was).
    std::string Load(const std::string& folder);
    // Writes every present program as a program file under `folder`
    // (created as needed); an empty string, else the reason.
    std::string Save(const std::string& folder) const;
    // One line per slot: "bank B slot SS empty" or "bank B slot SS attribute
    // AA size N data HH HH ..." (bank from 1, attribute and data in hex).
    std::string Listing() const;

    // The path of a slot's program file under `folder`.
    static std::string FilePath(const std::string& folder, int bank, int slot);

private:
    static bool InRange(int bank, int slot);

    std::array<std::array<Program, kBankSlots>, kBankCount> slots;
};

} // namespace Emulator
