#include "harl/zip/entry_stream.h"
#include "harl/zip/crc32.h"

#include "pexa/port/little_endian.h"

#include <algorithm>
#include <string>
#include <wx/log.h>

namespace Harl::Zip {

using Pexa::Port::GetLE16;
using Pexa::Port::GetLE32;

namespace {

bool Failed(const wxInputStream& stream) {
    return stream.GetLastError() != wxSTREAM_NO_ERROR && stream.GetLastError() != wxSTREAM_EOF;
}

} // namespace

// The entry's bytes as stored in the archive, and nothing beyond them.
class CEntryDataStream : public wxInputStream {
public:
    CEntryDataStream(CArchiveFile& archive_, uint64_t offset, uint32_t size)
        : archive(archive_), next(offset), left(size) {}

    bool AtEnd() const { return left == 0; }

protected:
    size_t OnSysRead(void* buffer, size_t size) override {
        const size_t count = std::min<size_t>(size, left);
        if (count == 0) {
            m_lasterror = wxSTREAM_EOF;
            return 0;
        }
        if (!archive.ReadAt(next, buffer, count)) {
            m_lasterror = wxSTREAM_READ_ERROR;
            return 0;
        }
        next += count;
        left -= static_cast<uint32_t>(count);
        return count;
    }

private:
    CArchiveFile& archive;
    uint64_t next; // offset of the next byte in the archive
    uint32_t left;
};

CEntryInputStream::CEntryInputStream(CArchiveFile& archive, const CentralEntry& entry_,
                                     uint64_t dataEnd)
    : entry(entry_) {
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
    const uint64_t start = uint64_t{entry.localOffset} + sizeof(local) + nameLength + extraLength;
    if (start + entry.compressedSize > dataEnd) {
        Fail();
        return;
    }
    data = std::make_unique<CEntryDataStream>(archive, start, entry.compressedSize);
    if (entry.method == 8) {
        wxLogNull noLog;
        inflater = std::make_unique<wxZlibInputStream>(*data, wxZLIB_NO_HEADER);
        if (!inflater->IsOk())
            Fail();
    }
}

CEntryInputStream::~CEntryInputStream() = default;

size_t CEntryInputStream::OnSysRead(void* buffer, size_t size) {
    if (m_lasterror != wxSTREAM_NO_ERROR)
        return 0;
    size_t got = 0;
    if (inflater) {
        got = ReadDeflated(buffer, size);
    } else {
        data->Read(buffer, size);
        got = data->LastRead();
        if (Failed(*data))
            Fail();
    }
    if (m_lasterror != wxSTREAM_NO_ERROR)
        return 0;
    if (got == 0) {
        Finish();
        return 0;
    }
    crc = Crc32(crc, buffer, got);
    produced += static_cast<uint32_t>(got);
    return got;
}

size_t CEntryInputStream::ReadDeflated(void* to, size_t size) {
    // One byte more than the entry declares is enough to see that it is too long,
    // and no more is ever inflated. The toolkit logs damaged data; the result says it.
    wxLogNull noLog;
    const size_t want = std::min<size_t>(size, size_t{entry.size} - produced + 1);
    inflater->Read(to, want);
    const size_t got = inflater->LastRead();
    // A read error here also covers data that end before the deflate stream does.
    if (Failed(*inflater) || produced + got > entry.size) {
        Fail();
        return 0;
    }
    return got;
}

void CEntryInputStream::Finish() {
    // Bytes after the end of a deflate stream are not looked at, as other readers do.
    const bool ended = inflater ? inflater->GetLastError() == wxSTREAM_EOF : data->AtEnd();
    if (produced == entry.size && crc == entry.crc && ended)
        m_lasterror = wxSTREAM_EOF;
    else
        Fail();
}

} // namespace Harl::Zip
