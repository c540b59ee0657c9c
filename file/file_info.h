#pragma once
// The record of numeric values and the type tag that every file stream carries.
#include <cstdint>
#include <wx/string.h>

namespace File {

// The header's four numbers keep their generic names; a program file gives
// them their meaning, and the accessors below say it.
struct FileInfo {
    uint32_t value0 = 0;
    int32_t value1 = 0;
    int32_t value2 = -1;
    int32_t value3 = 0;
    uint32_t typeTag = 0;

    // Program file: the location byte it came from (0x40 plus the bank index).
    uint32_t GetLocation() const { return value0; }
    // Program file: its slot in the bank (0 to 49).
    int32_t GetSlot() const { return value1; }
    // Program file: the attribute byte sent back with the program.
    int32_t GetAttribute() const { return value3; }
    // Fills the values of a program file; the unused value2 is 0.
    void SetProgram(uint32_t location, int32_t slot, int32_t attribute) {
        value0 = location;
        value1 = slot;
        value2 = 0;
        value3 = attribute;
    }
};

// Up to four characters packed from the top byte down: "vx4p" -> 0x76783470.
uint32_t MakeTypeTag(const wxString& text);

// The type tag of a file name's extension (the text behind the last dot of the name part).
uint32_t TypeTagOfName(const wxString& fileName);

} // namespace File
