#include "harl/zip/central_directory.h"

#include "pexa/port/little_endian.h"

#include <algorithm>
#include <vector>
#include <wx/tokenzr.h>

namespace Harl::Zip {

using Pexa::Port::GetLE16;
using Pexa::Port::GetLE32;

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

// The toolkit's reader tidies names (it drops leading separators and drive letters)
// before handing them over, so the names as stored are checked here.
bool CentralDirectoryIsSafe(wxFFile& file) {
    const size_t kEndSize = 22;
    const size_t kCentralSize = 46;
    const wxFileOffset length = file.Length();
    if (length < static_cast<wxFileOffset>(kEndSize))
        return false;
    const size_t tailSize = static_cast<size_t>(std::min<wxFileOffset>(length, kEndSize + 0xFFFF));
    std::vector<unsigned char> tail(tailSize);
    if (!file.Seek(length - static_cast<wxFileOffset>(tailSize)) ||
        file.Read(tail.data(), tailSize) != tailSize)
        return false;
    // The end record is the last signature whose comment reaches exactly to the file's end.
    size_t end = tailSize - kEndSize + 1;
    bool found = false;
    while (end-- > 0) {
        if (GetLE32(&tail[end]) == 0x06054b50 &&
            end + kEndSize + GetLE16(&tail[end + 20]) == tailSize) {
            found = true;
            break;
        }
    }
    if (!found)
        return false;
    const uint32_t count = GetLE16(&tail[end + 10]);
    const uint32_t size = GetLE32(&tail[end + 12]);
    const uint32_t offset = GetLE32(&tail[end + 16]);
    const wxFileOffset endOffset = length - static_cast<wxFileOffset>(tailSize - end);
    if (count == 0xFFFF || size == 0xFFFFFFFF || offset == 0xFFFFFFFF ||
        static_cast<wxFileOffset>(offset) + size > endOffset)
        return false;
    std::vector<unsigned char> central(size);
    if (size > 0 && (!file.Seek(offset) || file.Read(central.data(), size) != size))
        return false;
    size_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (at + kCentralSize > size || GetLE32(&central[at]) != 0x02014b50)
            return false;
        const size_t nameLength = GetLE16(&central[at + 28]);
        const size_t extraLength = GetLE16(&central[at + 30]);
        const size_t commentLength = GetLE16(&central[at + 32]);
        const uint32_t attributes = GetLE32(&central[at + 38]);
        if (at + kCentralSize + nameLength > size)
            return false;
        // Byte for byte: the checked characters are ASCII in every code page we meet.
        const wxString name(reinterpret_cast<const char*>(&central[at + kCentralSize]),
                            wxConvISO8859_1, nameLength);
        if (!IsSafeEntryName(name) || IsLinkAttributes(attributes))
            return false;
        at += kCentralSize + nameLength + extraLength + commentLength;
    }
    return true;
}

} // namespace Harl::Zip
