#pragma once
// The drum's 8 banks of 50 program slots as this program counts them: a bank
// index 0 to 7 and a slot 0 to 49, both shown to the user from 1 ("Bank 3",
// "Slot 12"); and the names of the files that hold them: a bank archive
// ("Live set.vx4_bank") of program files named by slot from 000
// ("Program 011.vx4p").
#include <cstdint>
#include <wx/string.h>

namespace Pexa::Bank {

constexpr int32_t kBankCount = 8;
constexpr int32_t kBankSlots = 50;

constexpr bool IsBankIndex(int32_t bank) {
    return bank >= 0 && bank < kBankCount;
}
constexpr bool IsSlot(int32_t slot) {
    return slot >= 0 && slot < kBankSlots;
}

// Bank index `bank` as the user counts it: 1 to 8.
constexpr int32_t ShownBankNumber(int32_t bank) {
    return bank + 1;
}
// Whether the user's `number` names a bank (1 to 8). Taken as long, so that a
// number read from text is checked before it is narrowed.
constexpr bool IsShownBankNumber(long number) {
    return number >= ShownBankNumber(0) && number <= ShownBankNumber(kBankCount - 1);
}
// The bank index of the user's bank `number`.
constexpr int32_t BankIndexOfShown(int32_t number) {
    return number - 1;
}
// Slot `slot` as the user counts it: 1 to 50.
constexpr int32_t ShownSlotNumber(int32_t slot) {
    return slot + 1;
}

// File name extensions, without the dot.
constexpr char kBankExtension[] = "vx4_bank";
constexpr char kProgramExtension[] = "vx4p";

// The program file of `slot` inside a bank folder or archive: "Program 007.vx4p".
wxString ProgramFileName(int32_t slot);
// `folder` joined with ProgramFileName(slot).
wxString ProgramFilePath(const wxString& folder, int32_t slot);
// The file dialogs' choice of types: bank files first, then all files.
wxString BankFileWildcard();

} // namespace Pexa::Bank
