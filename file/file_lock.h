#pragma once
// An advisory lock on a file, held while the object lives. Other processes see
// it too (flock on Unix, LockFileEx on Windows), so the window and bevra-bank
// keep each other in order on one history folder.
#include <wx/string.h>

namespace File {

class CFileLock {
public:
    enum class Mode { kShared, kExclusive };
    enum class Wait { kUntilFree, kNo };

    // Opens `path` (made if it is missing, when `create`) and takes the lock;
    // IsLocked tells whether that worked.
    CFileLock(const wxString& path, Mode mode, Wait wait, bool create);
    ~CFileLock();
    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;

    bool IsLocked() const { return locked; }
    // Whether `path` still names the file this object has open: false once another
    // holder has removed it (a lock file removed on release). Always true on Windows,
    // where an open file is not removed.
    bool IsStillAt(const wxString& path) const;
    // Whether the file exists and somebody else holds a lock on it.
    static bool IsHeldElsewhere(const wxString& path);

private:
#ifdef __WINDOWS__
    void* handle = nullptr;
#else
    int fd = -1;
#endif
    bool opened = false;
    bool locked = false;
};

} // namespace File
