/*
 * Turns a bank archive into a set of 50 slots and back, and compares two such sets. Reading
 * unpacks the archive into a temporary folder and takes slot, attribute and location from each
 * program file's own info. Writing makes one file per filled slot in a temporary folder and zips
 * that folder last. Comparing gives each slot one state, from which both the summary line and the
 * preview of a Send are built. Reading and writing report failure as false plus an error text.
 */
#include "manager/bank_slots.h"

#include <wx/filename.h>

#include "file/bin_file_stream.h"
#include "file/error_codes.h"
#include "file/file_info.h"
#include "file/sha256.h"
#include "file/temp_folder.h"
#include "manager/bank_check.h"
#include "protocol/progdump.h"
#include "queue/folder_zip.h"

// Eight hex digits are only 32 bits of the hash, enough to recognise a program by eye; SameAs
// compares the data itself. Attribute and location do not enter.
std::string SlotProgram::Fingerprint() const {
    return File::Sha256Hex(data.data(), data.size()).substr(0, 8);
}

// A program of exactly kMaxSendSize bytes is not oversized.
bool SlotProgram::Oversized() const {
    return data.size() > Protocol::ProgDump::kMaxSendSize;
}

int CBankSlots::Count() const {
    int count = 0;
    for (const Slot& slot : slots)
        count += slot.has_value();
    return count;
}

std::string CBankSlots::Fingerprint() const {
    std::vector<uint8_t> bytes;
    for (int32_t i = 0; i < kSlots; ++i) {
        if (!slots[i])
            continue;
        const SlotProgram& program = *slots[i];
        const uint32_t size = static_cast<uint32_t>(program.data.size());
        // Slot, attribute and size (high byte first) go ahead of the data, so moving a program to
        // another slot or shifting bytes between neighbours changes the hash input. Slot 3 with
        // attribute 0 and 245 bytes gives 03 00 00 00 00 F5. The location is left out, as in
        // SameAs.
        const uint8_t head[] = {
            static_cast<uint8_t>(i),          static_cast<uint8_t>(program.attribute),
            static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
            static_cast<uint8_t>(size >> 8),  static_cast<uint8_t>(size)};
        bytes.insert(bytes.end(), head, head + sizeof head);
        bytes.insert(bytes.end(), program.data.begin(), program.data.end());
    }
    // Only a bank without programs gets here with no bytes: a program with empty data still adds
    // its six head bytes.
    if (bytes.empty())
        return std::string();
    return File::Sha256Hex(bytes.data(), bytes.size()).substr(0, 8);
}

bool CBankSlots::operator==(const CBankSlots& other) const {
    for (int32_t i = 0; i < kSlots; ++i) {
        const Slot& a = slots[i];
        const Slot& b = other.slots[i];
        // Once both sides agree on has_value, a filled `a` means `b` can be dereferenced too; two
        // empty slots count as equal.
        if (a.has_value() != b.has_value() || (a && !a->SameAs(*b)))
            return false;
    }
    return true;
}

namespace {

// Gives the path inside the archive with forward slashes on every platform: "/tmp/w/a/b" in folder
// "/tmp/w" becomes "a/b".
wxString EntryName(const wxString& file, const wxString& folder) {
    wxFileName name(file);
    name.MakeRelativeTo(folder);
    return name.GetFullPath(wxPATH_UNIX);
}

} // namespace

bool ReadBankSlots(const wxString& path, CBankSlots& slots, wxString& error) {
    slots = CBankSlots();
    // Tested first because FileExists is false for a folder, which would then be reported as
    // missing.
    if (wxFileName::DirExists(path)) {
        error = wxString::Format("%s is a folder, not a bank file", path);
        return false;
    }
    if (!wxFileName::FileExists(path)) {
        error = wxString::Format("File %s does not exist", path);
        return false;
    }
    // Has to live until ReadProgramFiles returns, since the unpacked files are read from it.
    const File::TempFolder work;
    if (!work.created) {
        error = "Unable to create temp dir";
        return false;
    }
    Queue::CFolderUnzip unzip(path, work.path);
    if (unzip.Run() != Queue::StepResult::kOk) {
        error = "Bank archive seems corrupt";
        return false;
    }
    return ReadProgramFiles(unzip.GetFiles(), work.path, path, slots, error);
}

bool ReadProgramFiles(const wxArrayString& files, const wxString& folder,
                      const wxString& archivePath, CBankSlots& slots, wxString& error) {
    return ReadProgramFiles(
        files,
        [&](const wxString& file) { return EntryLabel(EntryName(file, folder), archivePath); },
        slots, error);
}

// `slots` and `from` are cleared first and then filled file by file, so after a failure they may
// hold the programs read so far. Callers must go by the return value.
bool ReadProgramFiles(const wxArrayString& files,
                      const std::function<wxString(const wxString&)>& label, CBankSlots& slots,
                      wxString& error, BankFiles* from) {
    slots = CBankSlots();
    if (from != nullptr)
        from->fill(wxString());
    // With 51 files two would have to share a slot, so this ends before any file is opened.
    if (files.size() > static_cast<size_t>(CBankSlots::kSlots)) {
        error = wxString::Format("Bank archive contains too many files (%d, max is %d)",
                                 static_cast<int>(files.size()), CBankSlots::kSlots);
        return false;
    }
    CDestinationTable table;
    for (const wxString& file : files) {
        File::FileInfo info;
        File::CBINFileInputStream in(file, &info);
        File::ErrorCode code = in.ReadInfo();
        SlotProgram program;
        if (code == File::ErrorCode::kSuccess) {
            program.data.resize(in.GetSize());
            // An empty program skips the read; a read that comes up short is turned into an error
            // instead of leaving zero bytes at the end of the data.
            if (!program.data.empty() &&
                in.Read(program.data.data(), program.data.size()).LastRead() != program.data.size())
                code = File::ErrorCode::kStreamReadError;
        }
        if (code != File::ErrorCode::kSuccess) {
            error = "Unable to open file " + label(file) + ": " + File::GetErrorString(code);
            return false;
        }
        // Must come before Set, which replaces what a slot holds: a second file for the same slot
        // would silently push out the first.
        if (!table.Check(info.GetSlot())) {
            error = "There was a problem with the bank archive:\n\n" + table.GetMessage();
            return false;
        }
        program.attribute = info.GetAttribute();
        program.location = info.GetLocation();
        slots.Set(info.GetSlot(), std::move(program));
        if (from != nullptr)
            (*from)[info.GetSlot()] = file;
    }
    return true;
}

bool WriteBankSlots(const CBankSlots& slots, const wxString& path, wxString& error) {
    const File::TempFolder work;
    if (!work.created) {
        error = "Unable to create temp dir";
        return false;
    }
    for (int32_t i = 0; i < CBankSlots::kSlots; ++i) {
        const CBankSlots::Slot& slot = slots.At(i);
        if (!slot)
            continue;
        const wxString name = Pexa::Bank::ProgramFilePath(work.path, i);
        File::FileInfo info;
        // The slot comes from the loop index, while location and attribute are the program's own,
        // so reading the archive again gives them back.
        info.SetProgram(slot->location, i, slot->attribute);
        info.typeTag = File::MakeTypeTag(Pexa::Bank::kProgramExtension);
        File::CBINFileOutputStream out(name, &info);
        bool written = out.GetError() == File::ErrorCode::kSuccess;
        if (written && !slot->data.empty())
            written =
                out.Write(slot->data.data(), slot->data.size()).LastWrite() == slot->data.size() &&
                out.IsOk();
        // After a failed write Close is not called; otherwise its result counts as well, so an
        // error that shows only on closing is not lost.
        if (!written || !out.Close()) {
            error = wxString::Format("Unable to write file %s", wxFileName(name).GetFullName());
            return false;
        }
    }
    // The first step that touches `path`: a failure above returns with the old archive unchanged.
    Queue::CFolderZip zip(work.path, path);
    if (zip.Run() != Queue::StepResult::kOk) {
        error = zip.GetErrorText();
        return false;
    }
    return true;
}

const char* GetSlotStateName(SlotState state) {
    switch (state) {
    case SlotState::kSame:
        return "same";
    case SlotState::kDifferent:
        return "different";
    case SlotState::kLeftOnly:
        return "left only";
    case SlotState::kRightOnly:
        return "right only";
    case SlotState::kEmpty:
        return "empty";
    }
    // Reached only by a value outside the enum, such as one cast from a number.
    return "unknown";
}

// Each slot adds to exactly one count, so the five counts add up to 50.
BankComparison CompareBankSlots(const CBankSlots& left, const CBankSlots& right) {
    BankComparison comparison;
    for (int32_t i = 0; i < CBankSlots::kSlots; ++i) {
        const CBankSlots::Slot& a = left.At(i);
        const CBankSlots::Slot& b = right.At(i);
        SlotState state = SlotState::kEmpty;
        if (a && b)
            state = a->SameAs(*b) ? SlotState::kSame : SlotState::kDifferent;
        else if (a)
            state = SlotState::kLeftOnly;
        else if (b)
            state = SlotState::kRightOnly;
        comparison.states[i] = state;
        // The enum's value is the index, so a new SlotState also needs a larger kSlotStates.
        ++comparison.counts[static_cast<int>(state)];
    }
    return comparison;
}

wxString ComparisonSummary(const BankComparison& comparison) {
    wxString text;
    for (int i = 0; i < kSlotStates; ++i)
        text += wxString::Format("%s%d %s", i ? ", " : "", comparison.counts[i],
                                 GetSlotStateName(static_cast<SlotState>(i)));
    return text;
}

// The drum is the left side and the file the right; swapping them would swap `kept` and `added`.
// With programs in drum slots 0 and 1 and file slots 1 and 2, slot 1 differing, the result is kept
// 0, change 1, added 2. The lists come out in ascending order.
SendPreview PreviewSend(const CBankSlots& drum, const CBankSlots& file) {
    SendPreview preview;
    const BankComparison comparison = CompareBankSlots(drum, file);
    for (int32_t i = 0; i < CBankSlots::kSlots; ++i) {
        switch (comparison.states[i]) {
        case SlotState::kSame:
            preview.same.push_back(i);
            break;
        case SlotState::kDifferent:
            preview.change.push_back(i);
            break;
        case SlotState::kLeftOnly:
            preview.kept.push_back(i);
            break;
        case SlotState::kRightOnly:
            preview.added.push_back(i);
            break;
        // Empty on both sides: the slot goes into no list, so the four lists may total fewer than
        // 50.
        case SlotState::kEmpty:
            break;
        }
    }
    return preview;
}
