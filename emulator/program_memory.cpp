/*
 * Holds the emulated drum's programs in a fixed table of banks and slots, and fills it from a
 * seeded generator or from a folder of program files. Get and Set work on single slots and check
 * their zero-based indexes; the other operations walk the whole table bank by bank. Programs that
 * come from Seed or Load have no set bits that the 7-bit transfer would drop: the first clears
 * them, the second refuses the file. Load and Save agree that a missing file stands for an empty
 * slot.
 */
#include "emulator/program_memory.h"

#include <cstdio>
#include <random>
#include <wx/filefn.h>

#include "file/bin_file_stream.h"
#include "file/error_codes.h"
#include "file/folder.h"
#include "pexa/port/packers.h"
#include "pexa/protocol/progdump/progdump_messages.h"

namespace Emulator {

namespace {

// Get returns a reference, so its answer for a bad index must be an object that outlives the call.
const Program kEmpty;

std::string SlotName(int bank, int slot) {
    char text[32];
    std::snprintf(text, sizeof text, "bank %d slot %02d", Pexa::Bank::ShownBankNumber(bank), slot);
    return text;
}

} // namespace

CProgramMemory::CProgramMemory() = default;

bool CProgramMemory::InRange(int bank, int slot) {
    return Pexa::Bank::IsBankIndex(bank) && Pexa::Bank::IsSlot(slot);
}

void CProgramMemory::Clear() {
    for (auto& bank : slots)
        for (Program& program : bank)
            program = Program();
}

void CProgramMemory::Seed(uint32_t seed) {
    // mt19937's output is fixed by the standard; the distributions are not,
    // so the values are cut from its raw output.
    std::mt19937 random(seed);
    static const uint32_t kShortSizes[] = {0, 1, 7};
    for (int bank = 0; bank < kBankCount; ++bank) {
        for (int slot = 0; slot < kBankSlots; ++slot) {
            Program& program = slots[bank][slot];
            // Reset before the draw, so that a slot which turns out empty also loses what it held.
            program = Program();
            // Each draw advances the generator, so adding, dropping or reordering one changes what
            // follows for the same seed. Of the 20 outcomes, 0 to 2 leave the slot empty and 3
            // picks a short program.
            const uint32_t kind = random() % 20;
            if (kind < 3)
                continue; // about one slot in seven is empty
            program.present = true;
            program.attribute = static_cast<uint8_t>(random() % 0x80);
            // The modulus is 245 - 149 = 96, so the remainder runs from 0 to 95 and the usual size
            // from 150 to 245.
            const uint32_t size =
                kind == 3 ? kShortSizes[random() % 3] : 150 + random() % (kMaxProgramSize - 149);
            program.data.resize(size);
            // Size 150 gives 1200 bits, which is 171 septets and 3 bits left over, the same 3 as
            // 150 % 7; the mask below is then 0xF8 and clears the last byte's low 3 bits. Size 0
            // has remainder 0, so back() isn't called on an empty vector.
            for (uint8_t& byte : program.data)
                byte = static_cast<uint8_t>(random());
            // The bits that no septet carries must be 0 for the program to travel whole.
            if (size % 7 != 0)
                program.data.back() &= static_cast<uint8_t>(0xFF << (size % 7));
        }
    }
}

// The reference points into the table, so a later Set on that slot shows through it.
const Program& CProgramMemory::Get(int bank, int slot) const {
    return InRange(bank, slot) ? slots[bank][slot] : kEmpty;
}

bool CProgramMemory::Set(int bank, int slot, const Program& program) {
    if (!InRange(bank, slot) || program.data.size() > kMaxProgramSize)
        return false;
    slots[bank][slot] = program;
    // An empty slot keeps no data, whatever the caller's program carried. Its attribute is still
    // copied, but Program's comparison ignores it.
    if (!program.present)
        slots[bank][slot].data.clear();
    return true;
}

std::string CProgramMemory::FilePath(const std::string& folder, int bank, int slot) {
    return folder + "/Bank " + std::to_string(Pexa::Bank::ShownBankNumber(bank)) + "/" +
           Pexa::Bank::ProgramFileName(slot).ToStdString();
}

std::string CProgramMemory::Load(const std::string& folder) {
    if (!File::DirExists(folder))
        return "no folder '" + folder + "'";
    // Files are read into a separate memory that is copied into slots only after the last one
    // proved good, so an early return changes nothing.
    CProgramMemory loaded;
    for (int bank = 0; bank < kBankCount; ++bank) {
        for (int slot = 0; slot < kBankSlots; ++slot) {
            const std::string path = FilePath(folder, bank, slot);
            if (!wxFileExists(path))
                continue;
            File::FileInfo info;
            File::CBINFileInputStream in(path, &info);
            const File::ErrorCode code =
                in.GetError() != File::ErrorCode::kSuccess ? in.GetError() : in.ReadInfo();
            if (code != File::ErrorCode::kSuccess)
                return "cannot read '" + path + "': " + File::GetErrorString(code);
            const size_t size = in.GetSize();
            if (size > kMaxProgramSize)
                return "'" + path + "' holds " + std::to_string(size) +
                       " bytes, more than one data message carries (245)";
            Program program;
            program.present = true;
            program.attribute = static_cast<uint8_t>(info.GetAttribute());
            program.data.resize(size);
            // An empty payload skips the read. A short read counts as a failure, since the rest of
            // the data would stay zero.
            if (size > 0 && in.Read(program.data.data(), size).LastRead() != size)
                return "cannot read '" + path + "'";
            if (!Pexa::Port::CanPackBytes(static_cast<uint32_t>(size), program.data.data()))
                return "'" + path + "' cannot travel whole: its last bits have no septet";
            loaded.slots[bank][slot] = std::move(program);
        }
    }
    slots = loaded.slots;
    return std::string();
}

std::string CProgramMemory::Save(const std::string& folder) const {
    for (int bank = 0; bank < kBankCount; ++bank) {
        const std::string bankFolder =
            folder + "/Bank " + std::to_string(Pexa::Bank::ShownBankNumber(bank));
        if (!File::MakeFolder(bankFolder))
            return "cannot make the folder '" + bankFolder + "'";
        for (int slot = 0; slot < kBankSlots; ++slot) {
            const Program& program = slots[bank][slot];
            const std::string path = FilePath(folder, bank, slot);
            if (!program.present) {
                if (wxFileExists(path))
                    wxRemoveFile(path); // an old file must not bring the program back
                continue;
            }
            File::FileInfo info;
            info.SetProgram(Pexa::Protocol::ProgDump::kLocationBase + bank, slot,
                            program.attribute);
            info.typeTag = File::TypeTagOfName(path);
            // The stream gets info here, so location, slot, attribute and type tag are set before
            // this line.
            File::CBINFileOutputStream out(path, &info);
            if (out.GetError() != File::ErrorCode::kSuccess)
                return "cannot write '" + path + "'";
            if (!program.data.empty())
                out.Write(program.data.data(), program.data.size());
            // A failure ends the save at once; files written or removed for earlier slots stay
            // that way.
            if (!out.Close())
                return "cannot write '" + path + "'";
        }
    }
    return std::string();
}

std::string CProgramMemory::Listing() const {
    std::string text;
    // Room for a space, two hex digits and the terminator.
    char hex[4];
    for (int bank = 0; bank < kBankCount; ++bank) {
        for (int slot = 0; slot < kBankSlots; ++slot) {
            const Program& program = slots[bank][slot];
            text += SlotName(bank, slot);
            // A present program without bytes is not an empty slot: its line ends in "size 0 data"
            // with nothing after it.
            if (!program.present) {
                text += " empty\n";
                continue;
            }
            std::snprintf(hex, sizeof hex, "%02X", program.attribute);
            text += std::string(" attribute ") + hex + " size " +
                    std::to_string(program.data.size()) + " data";
            for (uint8_t byte : program.data) {
                std::snprintf(hex, sizeof hex, " %02X", byte);
                text += hex;
            }
            text += "\n";
        }
    }
    return text;
}

} // namespace Emulator
