#pragma once
// Program files: a 24-byte header, the payload and a CRC-16 over both. Positions seen by
// the user of a stream are payload-relative.
#include "file/vesk_file_stream.h"

#include <cstdint>

namespace File {

class CBINFileStreamBase {
public:
    static const size_t kHeaderSize = 24;
    static const size_t kChecksumSize = 2;

protected:
    // Lays out tag, version, type tag and the four values of the record.
    void FillHeader(const FileInfo& info);
    // kSuccess, kTagError (wrong tag) or kVersionError (wrong version).
    ErrorCode CheckHeader() const;
    // Copies the values and the type tag from the header image into the record.
    void ExtractInfo(FileInfo& info) const;

    uint8_t header[kHeaderSize] = {};
};

class CBINFileInputStream : public CVeskFileInputStream, public CBINFileStreamBase {
public:
    // Opens the file and verifies its checksum at once; the result is in GetError().
    CBINFileInputStream(const wxString& fileName, FileInfo* fileInfo);

    size_t GetSize() const override;
    using CVeskFileInputStream::Read;
    wxInputStream& Read(void* buffer, size_t size) override;
    bool CanRead() const override;
    bool Eof() const override;
    wxFileOffset SeekI(wxFileOffset pos, wxSeekMode mode = wxFromStart) override;
    wxFileOffset TellI() const override;
    ErrorCode ReadInfo() override;
    bool IsValid() const override;

private:
    void Verify();
    wxFileOffset RawSeek(wxFileOffset offset);
    wxFileOffset RawTell() const;
    // Payload end as a file offset; 0 for files too short to hold a header and checksum.
    uint64_t PayloadEnd() const;

    uint32_t length = 0;
    uint32_t position = kHeaderSize;
};

class CBINFileOutputStream : public CVeskFileOutputStream, public CBINFileStreamBase {
public:
    // Creates the file with a placeholder header; error 5 when it cannot be created.
    CBINFileOutputStream(const wxString& fileName, FileInfo* fileInfo);

    wxFileOffset SeekO(wxFileOffset pos, wxSeekMode mode = wxFromStart) override;
    wxFileOffset TellO() const override;
    // Writes the header from the record, closes the file and appends the checksum.
    bool Close() override;

private:
    bool AppendChecksum();
};

} // namespace File
