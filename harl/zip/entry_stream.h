#pragma once
// The data of one archive entry, stored or deflated, as a stream that ends in an
// error unless the entry holds exactly its declared size with its declared CRC.
#include "harl/zip/archive_file.h"
#include "harl/zip/central_directory.h"

#include <array>
#include <wx/stream.h>
#include <zlib.h>

namespace Harl::Zip {

class CEntryInputStream : public wxInputStream {
public:
    // Checks the entry's local header against its central record and finds its data,
    // which must end before `dataEnd`; the stream is not IsOk() when that fails.
    CEntryInputStream(CArchiveFile& archive, const CentralEntry& entry, uint64_t dataEnd);
    ~CEntryInputStream() override;

    CEntryInputStream(const CEntryInputStream&) = delete;
    CEntryInputStream& operator=(const CEntryInputStream&) = delete;

protected:
    size_t OnSysRead(void* buffer, size_t size) override;

private:
    size_t ReadStored(uint8_t* to, size_t size);
    size_t ReadDeflated(uint8_t* to, size_t size);
    // Ends the stream: at its end when size and CRC are as declared, else in error.
    void Finish();
    void Fail() { m_lasterror = wxSTREAM_READ_ERROR; }

    CArchiveFile& archive;
    const CentralEntry& entry;
    uint64_t next = 0; // offset of the next byte of entry data in the archive
    uint32_t compressedLeft = 0;
    uint32_t produced = 0;
    uLong crc = 0;
    bool inflating = false;
    bool streamEnded = false;
    z_stream zlib{};
    std::array<uint8_t, 16384> input; // filled before use: left uninitialised
};

} // namespace Harl::Zip
