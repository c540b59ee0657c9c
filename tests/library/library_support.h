/*
 * Builds small programs and banks from plain numbers, writes them as bank files and opens
 * libraries on them, so that a test can state its content in one line. A seed becomes a program in
 * Numbered, Bank puts such programs into slots, and WriteBank saves the result or a test records
 * it directly. Equal seeds and attributes give equal programs, which is what the tests for
 * duplicates rest on. The helpers share no state, and they drop error texts, so callers check the
 * returned value.
 */
#pragma once
// Programs, banks and bank files for the library tests.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <wx/string.h>

#include "library/library.h"
#include "manager/bank_slots.h"

namespace LibraryTest {

namespace fs = std::filesystem;

// native() is a narrow string on Linux and macOS and a wide one on Windows; wxString takes both.
inline wxString W(const fs::path& path) {
    return wxString(path.native());
}

// Read in binary so that line ends stay as they are and two files can be compared byte for byte. A
// file that can't be opened gives an empty string.
inline std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline SlotProgram Program(std::vector<uint8_t> data, int32_t attribute = 0x12) {
    SlotProgram program;
    program.data = std::move(data);
    program.attribute = attribute;
    return program;
}

// A program told apart by `seed`: 7 bytes.
inline SlotProgram Numbered(int seed, int32_t attribute = 0x12) {
    // The seed fills two bytes, high byte first: 1 gives 00 01 and 258 gives 01 02. Seeds from 0
    // to 65535 therefore give different data.
    return Program(
        {0x10, static_cast<uint8_t>(seed >> 8), static_cast<uint8_t>(seed), 0x20, 0x30, 0x40, 0x00},
        attribute);
}

// A bank holding `programs` in the slots given: {slot, seed}.
inline CBankSlots Bank(const std::vector<std::pair<int32_t, int>>& programs) {
    CBankSlots bank;
    for (const auto& [slot, seed] : programs)
        bank.Set(slot, Numbered(seed));
    return bank;
}

// The folders must exist before the bank is written. The answer is that of WriteBankSlots; its
// error text is dropped.
inline bool WriteBank(const fs::path& path, const CBankSlots& bank) {
    fs::create_directories(path.parent_path());
    wxString error;
    return WriteBankSlots(bank, W(path), error);
}

// Null when the library can't be opened, so tests assert the pointer before they use it. Those
// that need the report call Open themselves.
inline std::unique_ptr<Library::CLibrary> OpenAt(const fs::path& path, int busy = 5000) {
    Library::OpenReport report;
    return Library::CLibrary::Open(W(path), report, busy);
}

inline int64_t CountAll(Library::CLibrary& library) {
    // -1 can't be a real count, so a call that leaves it untouched doesn't pass for an empty
    // library.
    int64_t count = -1;
    library.CountPrograms(Library::ProgramFilter(), count);
    return count;
}

} // namespace LibraryTest
