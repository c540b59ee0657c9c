#include "harl/zip/replacing_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/utils.h>

#ifdef __UNIX__
#include <sys/stat.h>
#endif
#ifdef __WINDOWS__
#include <windows.h>
#endif

namespace Harl::Zip {

namespace {

// The mode a new file would get: an older target's own, else what the umask leaves.
void GiveUsualMode(const wxString& temporary, const wxString& target) {
#ifdef __UNIX__
    struct stat st;
    mode_t mode = 0;
    if (::stat(target.fn_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(022);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::chmod(temporary.fn_str(), mode);
#else
    (void)temporary;
    (void)target;
#endif
}

// The C library's number for a failed rename: Windows' own call sets no errno.
int RenameError() {
#ifdef __WINDOWS__
    switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    default:
        return EIO;
    }
#else
    return errno != 0 ? errno : EIO;
#endif
}

// One step: readers see the older file or the new one, never a part.
bool ReplaceWith(const wxString& temporary, const wxString& target) {
#ifdef __WINDOWS__
    return ::MoveFileExW(temporary.wc_str(), target.wc_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(temporary.fn_str(), target.fn_str()) == 0;
#endif
}

} // namespace

CReplacingFile::CReplacingFile(const wxString& target_) : target(target_) {
}

CReplacingFile::~CReplacingFile() {
    if (file.IsOpened())
        file.Close();
    if (!committed && !temporary.empty())
        wxRemoveFile(temporary);
}

bool CReplacingFile::Open() {
    wxLogNull noLog;
    // Beside the target, so that the rename stays on one file system; made only
    // if no file has that name, so nobody else's file is ever written through.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = target + wxString::Format(".part-%lu-%u", wxGetProcessId(), counter++);
        errno = 0;
        if (file.Create(temporary, false, wxS_IRUSR | wxS_IWUSR))
            return true;
        if (errno != EEXIST)
            break;
    }
    Fail(errno != 0 ? errno : EIO);
    temporary.clear();
    return false;
}

void CReplacingFile::WriteFailed() {
    Fail(file.GetLastError() != 0 ? file.GetLastError() : EIO);
}

bool CReplacingFile::Commit() {
    wxLogNull noLog;
    // A full disk may only show when the data are flushed or the file closed.
    if (!file.Flush()) {
        WriteFailed();
        return false;
    }
    if (!file.Close()) {
        WriteFailed();
        return false;
    }
    GiveUsualMode(temporary, target);
    errno = 0;
    if (!ReplaceWith(temporary, target)) {
        Fail(RenameError());
        return false;
    }
    committed = true;
    return true;
}

void CReplacingFile::Fail(int code) {
    error = code;
}

wxString CReplacingFile::GetReason() const {
    // errno values on every system, so the C library's text fits them.
    return error == 0 ? wxString() : wxString(std::strerror(error));
}

} // namespace Harl::Zip
