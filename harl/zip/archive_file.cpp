#include "harl/zip/archive_file.h"

#include <algorithm>
#include <cstring>

namespace Harl::Zip {

namespace {

// The end record (22 bytes) with a comment of the greatest length.
const uint64_t kTailSize = 22 + 0xFFFF;

} // namespace

bool CArchiveFile::Open(const wxString& path) {
    if (!file.Open(path, "rb"))
        return false;
    const wxFileOffset fileLength = file.Length();
    if (fileLength < 0)
        return false;
    length = static_cast<uint64_t>(fileLength);
    tail.resize(static_cast<size_t>(std::min(length, kTailSize)));
    return file.Seek(static_cast<wxFileOffset>(TailStart())) &&
           file.Read(tail.data(), tail.size()) == tail.size();
}

bool CArchiveFile::ReadAt(uint64_t offset, void* to, size_t count) {
    if (offset > length || count > length - offset)
        return false;
    if (count == 0)
        return true;
    if (offset >= TailStart()) {
        std::memcpy(to, &tail[static_cast<size_t>(offset - TailStart())], count);
        return true;
    }
    return file.Seek(static_cast<wxFileOffset>(offset)) && file.Read(to, count) == count;
}

} // namespace Harl::Zip
