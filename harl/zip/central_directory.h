#pragma once
// What Unzip learns and checks before it extracts anything: the archive's central
// directory, read once, with every entry's name, link flag and size held to a bound.
#include "harl/zip/archive_file.h"

#include <cstdint>
#include <string>
#include <vector>
#include <wx/string.h>

namespace Harl::Zip {

// A bank holds 50 program files of a few hundred bytes. The bounds are generous so
// that a bank with too many files still unpacks and is refused by the bank's own
// check, yet an archive cannot fill the disk.
const uint32_t kMaxEntries = 1000;
const uint32_t kMaxEntrySize = 64 * 1024;
const uint64_t kMaxTotalSize = 4 * 1024 * 1024;

// One entry as the central directory describes it.
struct CentralEntry {
    wxString name; // as extracted: UTF-8 when the archive says so, else the local code page
    bool isDirectory = false;
    uint16_t method = 0; // 0 stored, 8 deflated
    uint32_t dosTime = 0;
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t size = 0;
    uint32_t localOffset = 0;
    std::string rawName; // the bytes as stored, which the local header must repeat
    std::string extra;   // central extra field
};

// The entries in archive order; every entry's data lies before `offset`.
struct CentralDirectory {
    uint32_t offset = 0;
    std::vector<CentralEntry> entries;
};

// True when an entry name may be extracted: relative, no drive, no ".." component
// with either separator.
bool IsSafeEntryName(const wxString& name);

// True when the external attributes mark a symbolic link (S_IFLNK in the high half).
bool IsLinkAttributes(uint32_t externalAttributes);

// Reads the central directory into `directory` and answers true when the archive may be
// extracted: at least one entry and at most kMaxEntries, every name safe, no link,
// no encryption, a method that Unzip knows, every size within the bounds and every
// entry's data before the directory.
bool ReadCentralDirectory(CArchiveFile& archive, CentralDirectory& directory);

// True for a whole archive without entries, which ReadCentralDirectory refuses:
// an end record that announces none.
bool IsEmptyArchive(const CArchiveFile& archive);

} // namespace Harl::Zip
