#pragma once
// The 50 slots of a bank as the user looks at them: which program each holds,
// recognisable by its size, attribute and fingerprint, and how two banks compare
// slot by slot. Programs carry no names, so the fingerprint is what tells them apart.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <wx/arrstr.h>
#include <wx/string.h>

#include "pexa/bank/bank_numbers.h"

// One program of a slot, as a program file holds it.
struct SlotProgram {
    std::vector<uint8_t> data;
    int32_t attribute = 0;
    uint32_t location = 0x40; // the location byte it was fetched from

    // First 8 hex digits of the SHA-256 of the data; the same everywhere.
    std::string Fingerprint() const;
    // Send Bank cannot send it: over 245 bytes.
    bool Oversized() const;
    // The same program: data and attribute both, as the drum would hold it.
    bool SameAs(const SlotProgram& other) const {
        return data == other.data && attribute == other.attribute;
    }
};

class CBankSlots {
public:
    static constexpr int32_t kSlots = Pexa::Bank::kBankSlots;
    using Slot = std::optional<SlotProgram>;

    // `slot` 0 to 49.
    const Slot& At(int32_t slot) const { return slots.at(slot); }
    void Set(int32_t slot, Slot program) { slots.at(slot) = std::move(program); }
    // Slots that hold a program.
    int Count() const;
    // One fingerprint for the whole bank (slots, attributes and data): two copies
    // with the same content have the same one. 8 hex digits; "" for an empty bank.
    std::string Fingerprint() const;

    bool operator==(const CBankSlots& other) const;
    bool operator!=(const CBankSlots& other) const { return !(*this == other); }

private:
    std::array<Slot, kSlots> slots;
};

// Reads every program of the archive `path` into `slots` (unpacked in a work
// folder of its own, removed again). Oversized programs are read as well: the view
// shows what a Get saved. False with `error` set, in Send Bank's texts where the
// checks are the same.
bool ReadBankSlots(const wxString& path, CBankSlots& slots, wxString& error);

// Reads the program files `files` (unpacked from the archive `archivePath`, in
// `folder`, which texts leave out) into `slots`; false with `error` set.
bool ReadProgramFiles(const wxArrayString& files, const wxString& folder,
                      const wxString& archivePath, CBankSlots& slots, wxString& error);

// The file each slot of a bank was read from; empty for an empty slot.
using BankFiles = std::array<wxString, CBankSlots::kSlots>;

// The one reader of a bank's program files: each file read once into `slots`,
// with the checks that every reader makes (at most 50 files, each readable,
// each slot taken once). `label` names a file in the texts; `from`, when
// given, gets the file of each slot. False with `error` set.
bool ReadProgramFiles(const wxArrayString& files,
                      const std::function<wxString(const wxString&)>& label, CBankSlots& slots,
                      wxString& error, BankFiles* from = nullptr);

// Writes `slots` to the archive `path` as Get Bank does: "Program NNN.vx4p" per
// program, stored entries, the file put in place only when complete. False with
// `error` set; the old file of that name then stays as it was.
bool WriteBankSlots(const CBankSlots& slots, const wxString& path, wxString& error);

// How two slots compare.
enum class SlotState { kSame, kDifferent, kLeftOnly, kRightOnly, kEmpty };
constexpr int kSlotStates = 5;

// "same", "different", "left only", "right only", "empty".
const char* GetSlotStateName(SlotState state);

struct BankComparison {
    std::array<SlotState, CBankSlots::kSlots> states{};
    std::array<int, kSlotStates> counts{};

    int Count(SlotState state) const { return counts[static_cast<int>(state)]; }
};

BankComparison CompareBankSlots(const CBankSlots& left, const CBankSlots& right);

// "3 same, 2 different, 1 left only, 0 right only, 44 empty".
wxString ComparisonSummary(const BankComparison& comparison);

// What a Send of `file` into a bank holding `drum` does, slot by slot.
struct SendPreview {
    std::vector<int32_t> change; // slots whose program the Send replaces
    std::vector<int32_t> same;   // slots that hold the file's program already: not sent
    std::vector<int32_t> added;  // slots that get a program where there was none
    std::vector<int32_t> kept;   // slots the file has nothing for: they keep what they hold

    // Whether the Send writes anything at all.
    bool WritesAnything() const { return !change.empty() || !added.empty(); }
};

SendPreview PreviewSend(const CBankSlots& drum, const CBankSlots& file);
