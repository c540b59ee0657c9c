#include "harl/zip/central_directory.h"

#include "pexa/port/little_endian.h"

#include <wx/tokenzr.h>

namespace Harl::Zip {

using Pexa::Port::GetLE16;
using Pexa::Port::GetLE32;

namespace {

const size_t kEndSize = 22;
const size_t kCentralSize = 46;
const size_t kLocalSize = 30;
const uint32_t kEncrypted = 1u << 0;
const uint32_t kUtf8Names = 1u << 11;
const uint32_t kDosDirectory = 0x10;
const uint32_t kMadeByMsDos = 0;

// The entry as the central record at `at` describes it, or false when the record is
// damaged or the entry may not be extracted. `at` moves past the record.
bool ReadEntry(const std::vector<uint8_t>& central, size_t& at, uint32_t directoryOffset,
               CentralEntry& entry) {
    if (at + kCentralSize > central.size() || GetLE32(&central[at]) != 0x02014b50)
        return false;
    const uint8_t* record = &central[at];
    const uint32_t madeBy = GetLE16(record + 4) >> 8;
    const uint32_t flags = GetLE16(record + 8);
    entry.method = static_cast<uint16_t>(GetLE16(record + 10));
    entry.dosTime = GetLE32(record + 12);
    entry.crc = GetLE32(record + 16);
    entry.compressedSize = GetLE32(record + 20);
    entry.size = GetLE32(record + 24);
    const size_t nameLength = GetLE16(record + 28);
    const size_t extraLength = GetLE16(record + 30);
    const size_t commentLength = GetLE16(record + 32);
    const uint32_t attributes = GetLE32(record + 38);
    entry.localOffset = GetLE32(record + 42);
    if (at + kCentralSize + nameLength + extraLength + commentLength > central.size())
        return false;
    const char* name = reinterpret_cast<const char*>(record + kCentralSize);
    entry.rawName.assign(name, nameLength);
    entry.extra.assign(name + nameLength, extraLength);
    at += kCentralSize + nameLength + extraLength + commentLength;

    // The toolkit's reader tidies names (it drops leading separators and drive letters),
    // so the names as stored are checked byte for byte: the checked characters are ASCII
    // in every code page we meet. A zero byte would cut the name short when it is opened.
    if (entry.rawName.find('\0') != std::string::npos ||
        !IsSafeEntryName(wxString(name, wxConvISO8859_1, nameLength)))
        return false;
    entry.name = (flags & kUtf8Names) ? wxString::FromUTF8(name, nameLength)
                                      : wxString(name, wxConvLocal, nameLength);
    // Archives made on MS-DOS and Windows may separate folders with backslashes.
    if (madeBy == kMadeByMsDos)
        entry.name.Replace("\\", "/");
    if (!IsSafeEntryName(entry.name) || IsLinkAttributes(attributes) || (flags & kEncrypted))
        return false;
    entry.isDirectory = entry.name.Last() == '/' || (attributes & kDosDirectory) != 0;
    if (entry.isDirectory)
        return true;

    if (entry.method != 0 && entry.method != 8)
        return false;
    if (entry.method == 0 && entry.compressedSize != entry.size)
        return false;
    if (entry.size > kMaxEntrySize)
        return false;
    return uint64_t{entry.localOffset} + kLocalSize + entry.compressedSize <= directoryOffset;
}

// The end record is the last signature whose comment reaches exactly to the file's end.
bool FindEndRecord(const std::vector<uint8_t>& tail, size_t& end) {
    if (tail.size() < kEndSize)
        return false;
    end = tail.size() - kEndSize + 1;
    while (end-- > 0) {
        if (GetLE32(&tail[end]) == 0x06054b50 &&
            end + kEndSize + GetLE16(&tail[end + 20]) == tail.size())
            return true;
    }
    return false;
}

} // namespace

bool IsSafeEntryName(const wxString& name) {
    if (name.empty())
        return false;
    if (name[0] == '/' || name[0] == '\\')
        return false;
    if (name.length() >= 2 && name[1] == ':')
        return false;
    wxStringTokenizer parts(name, "/\\", wxTOKEN_RET_EMPTY_ALL);
    while (parts.HasMoreTokens()) {
        if (parts.GetNextToken() == "..")
            return false;
    }
    return true;
}

bool IsLinkAttributes(uint32_t externalAttributes) {
    return ((externalAttributes >> 16) & 0170000) == 0120000;
}

bool ReadCentralDirectory(CArchiveFile& archive, CentralDirectory& directory) {
    directory.entries.clear();
    const std::vector<uint8_t>& tail = archive.Tail();
    size_t end = 0;
    if (!FindEndRecord(tail, end))
        return false;
    const uint8_t* record = &tail[end];
    const uint32_t disk = GetLE16(record + 4);
    const uint32_t directoryDisk = GetLE16(record + 6);
    const uint32_t countHere = GetLE16(record + 8);
    const uint32_t count = GetLE16(record + 10);
    const uint32_t size = GetLE32(record + 12);
    const uint32_t offset = GetLE32(record + 16);
    // One disk, and an entry count within the bound (which also refuses ZIP64's markers).
    if (disk != 0 || directoryDisk != 0 || countHere != count || count == 0 ||
        count > kMaxEntries || uint64_t{offset} + size > archive.TailStart() + end)
        return false;
    std::vector<uint8_t> central(size);
    if (!archive.ReadAt(offset, central.data(), size))
        return false;

    directory.offset = offset;
    directory.entries.resize(count);
    uint64_t total = 0;
    size_t at = 0;
    for (CentralEntry& entry : directory.entries) {
        if (!ReadEntry(central, at, offset, entry))
            return false;
        if (!entry.isDirectory)
            total += entry.size;
    }
    return total <= kMaxTotalSize;
}

bool IsEmptyArchive(const CArchiveFile& archive) {
    const std::vector<uint8_t>& tail = archive.Tail();
    size_t end = 0;
    if (!FindEndRecord(tail, end))
        return false;
    const uint8_t* record = &tail[end];
    // One disk, no entries, no directory.
    return GetLE16(record + 4) == 0 && GetLE16(record + 6) == 0 && GetLE16(record + 8) == 0 &&
           GetLE16(record + 10) == 0 && GetLE32(record + 12) == 0;
}

} // namespace Harl::Zip
