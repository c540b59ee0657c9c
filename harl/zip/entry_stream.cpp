#include "harl/zip/entry_stream.h"

#include "pexa/port/little_endian.h"

#include <algorithm>
#include <string>

namespace Harl::Zip {

using Pexa::Port::GetLE16;
using Pexa::Port::GetLE32;

CEntryInputStream::CEntryInputStream(CArchiveFile& archive_, const CentralEntry& entry_,
                                     uint64_t dataEnd)
    : archive(archive_), entry(entry_), compressedLeft(entry_.compressedSize),
      crc(crc32(0, Z_NULL, 0)) {
    uint8_t local[30];
    if (!archive.ReadAt(entry.localOffset, local, sizeof(local)) || GetLE32(local) != 0x04034b50) {
        Fail();
        return;
    }
    const size_t nameLength = GetLE16(local + 26);
    const size_t extraLength = GetLE16(local + 28);
    std::string name(nameLength, '\0');
    if (nameLength != entry.rawName.size() ||
        !archive.ReadAt(entry.localOffset + sizeof(local), &name[0], nameLength) ||
        name != entry.rawName) {
        Fail();
        return;
    }
    next = uint64_t{entry.localOffset} + sizeof(local) + nameLength + extraLength;
    if (next + entry.compressedSize > dataEnd) {
        Fail();
        return;
    }
    if (entry.method == 8) {
        if (inflateInit2(&zlib, -MAX_WBITS) != Z_OK) {
            Fail();
            return;
        }
        inflating = true;
    }
}

CEntryInputStream::~CEntryInputStream() {
    if (inflating)
        inflateEnd(&zlib);
}

size_t CEntryInputStream::OnSysRead(void* buffer, size_t size) {
    if (m_lasterror != wxSTREAM_NO_ERROR)
        return 0;
    uint8_t* to = static_cast<uint8_t*>(buffer);
    const size_t got = inflating ? ReadDeflated(to, size) : ReadStored(to, size);
    if (m_lasterror != wxSTREAM_NO_ERROR)
        return 0;
    if (got == 0) {
        Finish();
        return 0;
    }
    crc = crc32(crc, to, static_cast<uInt>(got));
    produced += static_cast<uint32_t>(got);
    return got;
}

size_t CEntryInputStream::ReadStored(uint8_t* to, size_t size) {
    const size_t count = std::min<size_t>(size, compressedLeft);
    if (!archive.ReadAt(next, to, count)) {
        Fail();
        return 0;
    }
    next += count;
    compressedLeft -= static_cast<uint32_t>(count);
    return count;
}

size_t CEntryInputStream::ReadDeflated(uint8_t* to, size_t size) {
    if (streamEnded)
        return 0;
    // One byte more than the entry declares is enough to see that it is too long,
    // and no more is ever inflated.
    const size_t want = std::min<size_t>(size, size_t{entry.size} - produced + 1);
    zlib.next_out = to;
    zlib.avail_out = static_cast<uInt>(want);
    while (zlib.avail_out > 0) {
        if (zlib.avail_in == 0 && compressedLeft > 0) {
            const size_t count = std::min<size_t>(input.size(), compressedLeft);
            if (!archive.ReadAt(next, input.data(), count)) {
                Fail();
                return 0;
            }
            next += count;
            compressedLeft -= static_cast<uint32_t>(count);
            zlib.next_in = input.data();
            zlib.avail_in = static_cast<uInt>(count);
        }
        const int result = inflate(&zlib, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            streamEnded = true;
            break;
        }
        // Z_BUF_ERROR here means the data ended before the deflate stream did.
        if (result != Z_OK) {
            Fail();
            return 0;
        }
    }
    const size_t got = want - zlib.avail_out;
    if (produced + got > entry.size) {
        Fail();
        return 0;
    }
    return got;
}

void CEntryInputStream::Finish() {
    // Bytes after the end of a deflate stream are not looked at, as other readers do.
    if (produced == entry.size && crc == entry.crc &&
        (inflating ? streamEnded : compressedLeft == 0))
        m_lasterror = wxSTREAM_EOF;
    else
        Fail();
}

} // namespace Harl::Zip
