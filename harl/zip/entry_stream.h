#pragma once
// The data of one archive entry, stored or deflated, as a stream that ends in an
// error unless the entry holds exactly its declared size with its declared CRC.
#include "harl/zip/archive_file.h"
#include "harl/zip/central_directory.h"

#include <memory>
#include <wx/stream.h>
#include <wx/zstream.h>

namespace Harl::Zip {

class CEntryDataStream;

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
    size_t ReadDeflated(void* to, size_t size);
    // Ends the stream: at its end when size and CRC are as declared, else in error.
    void Finish();
    void Fail() { m_lasterror = wxSTREAM_READ_ERROR; }

    const CentralEntry& entry;
    std::unique_ptr<CEntryDataStream> data;
    std::unique_ptr<wxZlibInputStream> inflater; // over `data`, for deflated entries
    uint32_t produced = 0;
    uint32_t crc = 0;
};

} // namespace Harl::Zip
