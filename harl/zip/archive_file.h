#pragma once
// An archive file opened for unpacking, its end held in memory: that end holds the
// central directory, and the whole of a bank archive, so a bank is read in one go.
#include <cstdint>
#include <vector>
#include <wx/file.h>
#include <wx/string.h>

namespace Harl::Zip {

class CArchiveFile {
public:
    // Opens the file and reads its last bytes: as many as the end record with the
    // longest comment needs. False when the file cannot be opened or read.
    bool Open(const wxString& path);

    uint64_t Length() const { return length; }
    // The last bytes of the file, starting at TailStart().
    const std::vector<uint8_t>& Tail() const { return tail; }
    uint64_t TailStart() const { return length - tail.size(); }

    // Copies the bytes [offset, offset + count) to `to`; false when they run past the
    // file's end or the read fails.
    bool ReadAt(uint64_t offset, void* to, size_t count);

private:
    bool ReadFile(uint64_t offset, void* to, size_t count);

    wxFile file;
    uint64_t length = 0;
    std::vector<uint8_t> tail;
};

} // namespace Harl::Zip
