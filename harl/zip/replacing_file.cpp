#include "harl/zip/replacing_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#ifdef __UNIX__
#include <sys/stat.h>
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
    // Beside the target, so that the rename stays on one file system.
    errno = 0;
    temporary = wxFileName::CreateTempFileName(target + ".part-", &file);
    if (temporary.empty() || !file.IsOpened()) {
        Fail(errno != 0 ? errno : EIO);
        temporary.clear();
        return false;
    }
    return true;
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
#ifdef __UNIX__
    // One step: readers see the older file or the new one, never a part.
    if (std::rename(temporary.fn_str(), target.fn_str()) != 0) {
        Fail(errno);
        return false;
    }
#else
    if (!wxRenameFile(temporary, target, true)) {
        Fail(EIO);
        return false;
    }
#endif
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
