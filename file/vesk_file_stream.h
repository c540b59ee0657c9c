#pragma once
// Base file streams: the toolkit's file streams plus a name, an error code and a FileInfo.
#include "file/error_codes.h"
#include "file/file_info.h"

#include <cstdint>
#include <wx/string.h>
#include <wx/wfstream.h>

namespace File {

class CVeskFileStreamBase {
public:
    CVeskFileStreamBase(const wxString& fileName, FileInfo* fileInfo)
        : name(fileName), info(fileInfo) {}

    const wxString& GetName() const { return name; }
    ErrorCode GetError() const { return error; }

protected:
    wxString name;
    ErrorCode error = ErrorCode::kSuccess;
    FileInfo* info; // owned by the caller
};

class CVeskFileInputStream : public wxFileInputStream, public CVeskFileStreamBase {
public:
    CVeskFileInputStream(const wxString& fileName, FileInfo* fileInfo);

    using wxFileInputStream::Read;
    wxInputStream& Read(void* buffer, size_t size) override;
    wxFileOffset SeekI(wxFileOffset pos, wxSeekMode mode = wxFromStart) override;
    wxFileOffset TellI() const override;
    size_t GetSize() const override;
    bool CanRead() const override;
    bool Eof() const override;

    // Fills the caller's FileInfo; returns an error code.
    virtual ErrorCode ReadInfo();
    virtual bool IsValid() const;
};

class CVeskFileOutputStream : public wxFileOutputStream, public CVeskFileStreamBase {
public:
    CVeskFileOutputStream(const wxString& fileName, FileInfo* fileInfo);
};

} // namespace File
