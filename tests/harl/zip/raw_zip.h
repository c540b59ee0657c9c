/*
 * Writes ZIP archives byte by byte into a string and reads back the central directory of one.
 * Stored and Deflated make entries whose fields agree with their data; a test can then alter a
 * field, and Build writes it as given without checking. Build puts down local headers with data,
 * then the central directory, then the end record, while ReadCentral starts at the end record and
 * follows the offsets back.
 */
#pragma once
// Hand-made ZIP archives for tests: any name, size, method or attribute, right or wrong,
// and a reader of the records that the toolkit's writer produced.
#include <cstdint>
#include <string>
#include <vector>
#include <wx/mstream.h>
#include <wx/zstream.h>

namespace ZipTest {

inline uint32_t Crc32(const std::string& data) {
    // Starting with all ones and inverting at the end gives 0 for empty data.
    uint32_t crc = 0xFFFFFFFF;
    for (unsigned char c : data) {
        crc ^= c;
        // One step per bit. Subtracting the low bit from 0 gives all ones or zero, so the
        // polynomial is applied only when that bit was set.
        for (int i = 0; i < 8; ++i)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Sizes and CRC are fields of their own, not worked out from the bytes, so an entry can declare
// values that its data does not bear out.
struct RawEntry {
    std::string name;
    std::string stored;  // the bytes as they stand in the archive
    uint16_t method = 0; // 0 stored, 8 deflated
    uint32_t crc = 0;    // of the uncompressed data
    uint32_t compressedSize = 0;
    uint32_t size = 0; // declared uncompressed size
    uint32_t externalAttributes = 0;
    uint16_t madeBy = 20; // MS-DOS; (3 << 8) | 20 for unix
    std::string centralExtra;
};

inline RawEntry Stored(const std::string& name, const std::string& data) {
    RawEntry e;
    e.name = name;
    e.stored = data;
    e.crc = Crc32(data);
    e.compressedSize = e.size = static_cast<uint32_t>(data.size());
    return e;
}

inline RawEntry Deflated(const std::string& name, const std::string& data) {
    wxMemoryOutputStream memory;
    {
        // ZIP holds a bare deflate stream, so the zlib header and trailer must be left out.
        wxZlibOutputStream zlib(memory, 9, wxZLIB_NO_HEADER);
        zlib.Write(data.data(), data.size());
        // Closing pushes the last compressed bytes into the memory stream; its size is read right
        // after this block.
        zlib.Close();
    }
    RawEntry e;
    e.name = name;
    e.method = 8;
    e.stored.resize(memory.GetSize());
    memory.CopyTo(&e.stored[0], e.stored.size());
    e.crc = Crc32(data);
    e.compressedSize = static_cast<uint32_t>(e.stored.size());
    e.size = static_cast<uint32_t>(data.size());
    return e;
}

// Low byte first. Bits above the sixteenth are dropped, which Put32 relies on when it passes the
// whole value.
inline void Put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

// The low half goes first, so 0x04034b50 becomes the bytes 50 4B 03 04.
inline void Put32(std::string& out, uint32_t v) {
    Put16(out, v);
    Put16(out, v >> 16);
}

// The fields a local header and its central record both carry, from the
// version needed to the name length; dated 2020-01-01 00:00.
inline void PutSharedFields(std::string& out, const RawEntry& e) {
    // DOS dates count years from 1980 in the bits above the ninth, then month and day: 40, 1 and 1
    // give 0x5021.
    const uint32_t dosTime = 0, dosDate = (40u << 9) | (1u << 5) | 1u;
    Put16(out, 20);
    Put16(out, 0);
    Put16(out, e.method);
    Put16(out, dosTime);
    Put16(out, dosDate);
    Put32(out, e.crc);
    Put32(out, e.compressedSize);
    Put32(out, e.size);
    Put16(out, static_cast<uint32_t>(e.name.size()));
}

// Local headers with data, the central directory and its end record.
inline std::string Build(const std::vector<RawEntry>& entries) {
    std::string out;
    std::vector<uint32_t> offsets;
    for (const auto& e : entries) {
        // Noted before the header is written, since the central record has to point at the
        // header's first byte.
        offsets.push_back(static_cast<uint32_t>(out.size()));
        Put32(out, 0x04034b50);
        PutSharedFields(out, e);
        // The local header declares no extra field; centralExtra appears in the central record
        // alone.
        Put16(out, 0);
        out += e.name;
        out += e.stored;
    }
    const uint32_t central = static_cast<uint32_t>(out.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        Put32(out, 0x02014b50);
        Put16(out, e.madeBy);
        PutSharedFields(out, e);
        Put16(out, static_cast<uint32_t>(e.centralExtra.size()));
        // Comment length, starting disk and internal attributes are all zero.
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, 0);
        Put32(out, e.externalAttributes);
        Put32(out, offsets[i]);
        out += e.name;
        out += e.centralExtra;
    }
    const uint32_t centralSize = static_cast<uint32_t>(out.size()) - central;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint32_t>(entries.size()));
    Put16(out, static_cast<uint32_t>(entries.size()));
    Put32(out, centralSize);
    Put32(out, central);
    // A zero comment length keeps the end record at exactly 22 bytes, which is where ReadCentral
    // looks for it.
    Put16(out, 0);
    return out;
}

struct CentralRecord {
    std::string name;
    uint16_t method = 0;
    uint16_t dosTime = 0;
    std::string extra;
    // Keeps 0xFFFF when no local header is found at the recorded offset, which tells that case
    // from a real length of 0.
    uint16_t localExtraLength = 0xFFFF;
};

inline uint32_t Get16(const std::string& s, size_t at) {
    // The casts keep bytes above 0x7F from being sign-extended. The caller must make sure that
    // both bytes lie within the string.
    return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8;
}

inline uint32_t Get32(const std::string& s, size_t at) {
    return Get16(s, at) | Get16(s, at + 2) << 16;
}

// Reads the central directory of an archive without a comment; empty on any surprise.
inline std::vector<CentralRecord> ReadCentral(const std::string& zip) {
    std::vector<CentralRecord> records;
    if (zip.size() < 22 || Get32(zip, zip.size() - 22) != 0x06054b50)
        return records;
    const size_t end = zip.size() - 22;
    const uint32_t count = Get16(zip, end + 10);
    size_t at = Get32(zip, end + 16);
    for (uint32_t i = 0; i < count; ++i) {
        // A record's fixed part is 46 bytes. On a mismatch the records read so far are dropped
        // too, so the caller does not get a partial list.
        if (at + 46 > zip.size() || Get32(zip, at) != 0x02014b50)
            return {};
        CentralRecord r;
        r.method = static_cast<uint16_t>(Get16(zip, at + 10));
        r.dosTime = static_cast<uint16_t>(Get16(zip, at + 12));
        const uint32_t nameLength = Get16(zip, at + 28);
        const uint32_t extraLength = Get16(zip, at + 30);
        const uint32_t commentLength = Get16(zip, at + 32);
        const uint32_t local = Get32(zip, at + 42);
        r.name = zip.substr(at + 46, nameLength);
        r.extra = zip.substr(at + 46 + nameLength, extraLength);
        if (local + 30 <= zip.size() && Get32(zip, local) == 0x04034b50)
            r.localExtraLength = static_cast<uint16_t>(Get16(zip, local + 28));
        records.push_back(r);
        // The comment is not kept, but its length must be counted or the next signature would be
        // looked for in the wrong place.
        at += 46 + nameLength + extraLength + commentLength;
    }
    return records;
}

} // namespace ZipTest
