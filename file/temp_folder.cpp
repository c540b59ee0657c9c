#include "file/temp_folder.h"

#include "file/folder.h"

#include <cstdlib>
#include <cstring>
#include <vector>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <wx/datetime.h>
#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/process.h>

#ifdef __UNIX__
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace File {

namespace {

const char kFolderName[] = ".bank_in_progress";

// A fixed name below a shared folder could be planted by another user (as a link to
// their victim's files) and would collide between users, so every job gets a fresh,
// private folder that is created atomically.
bool MakeUniqueFolder(const wxString& prefix, wxString& made) {
#ifdef __UNIX__
    const wxCharBuffer encoded = (prefix + "-XXXXXX").fn_str();
    std::vector<char> name(encoded.data(), encoded.data() + std::strlen(encoded.data()) + 1);
    if (!::mkdtemp(name.data()))
        return false;
    made = wxString(name.data(), *wxConvFileName);
    return true;
#else
    // mkdir fails on an existing name, so a successful one is ours alone.
    const unsigned long seed =
        wxGetProcessId() ^ static_cast<unsigned long>(wxGetUTCTimeMillis().GetLo());
    for (unsigned long i = 0; i < 100; ++i) {
        const wxString candidate =
            prefix + wxString::Format("-%06lx", (seed + i * 7919) & 0xFFFFFF);
        if (wxMkdir(candidate, 0700)) {
            made = candidate;
            return true;
        }
    }
    return false;
#endif
}

const char kOwnerSuffix[] = ".owner";
// A folder without an owner file may be one whose maker has not written it yet.
constexpr long kOwnerlessGraceSeconds = 60;

wxString OwnerFile(const wxString& folder) {
    return folder + kOwnerSuffix;
}

// Records this process as the folder's owner, beside the folder so that the
// folder's listing (what is packed and sent) never sees it.
void WriteOwner(const wxString& folder) {
    wxFFile out(OwnerFile(folder), "w");
    if (out.IsOpened())
        out.Write(wxString::Format("%lu\n", wxGetProcessId()));
}

// Whether the folder belongs to this user and its owner process is gone.
bool IsLeftOver(const wxString& folder) {
#ifdef __UNIX__
    struct stat st;
    if (::lstat(folder.fn_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
#endif
    wxFFile in(OwnerFile(folder), "r");
    wxString text;
    if (!in.IsOpened() || !in.ReadAll(&text)) {
        const time_t changed = wxFileModificationTime(folder);
        return changed != static_cast<time_t>(-1) &&
               wxDateTime::Now().GetTicks() - changed > kOwnerlessGraceSeconds;
    }
    unsigned long pid = 0;
    if (!text.Trim().ToULong(&pid) || pid == 0)
        return true;
    return pid != wxGetProcessId() && !wxProcess::Exists(static_cast<int>(pid));
}

// Removes the work folders that killed or crashed runs of this user left behind.
void RemoveLeftOvers(const wxString& base) {
    wxArrayString names;
    {
        wxDir dir(base);
        if (!dir.IsOpened())
            return;
        wxString name;
        for (bool more =
                 dir.GetFirst(&name, wxString(kFolderName) + "-*", wxDIR_DIRS | wxDIR_HIDDEN);
             more; more = dir.GetNext(&name))
            names.push_back(name);
    }
    for (const wxString& name : names) {
        const wxString folder = base + name;
        if (!IsLeftOver(folder))
            continue;
        wxLogDebug("Removing left-over work folder %s", folder);
        if (DeleteFolder(folder) || !DirExists(folder))
            wxRemoveFile(OwnerFile(folder));
    }
}

} // namespace

wxString SystemTempFolder() {
    for (const char* variable : {"TMPDIR", "TMP", "TEMP"}) {
        wxString value;
        if (wxGetEnv(variable, &value) && !value.empty())
            return value;
    }
    const wxString system = wxFileName::GetTempDir();
    return system.empty() ? wxString(".") : system;
}

TempFolder::TempFolder() {
    wxString base = SystemTempFolder();
    if (base.empty() || !wxFileName::IsPathSeparator(base.Last()))
        base += wxFileName::GetPathSeparator();
    {
        wxLogNull quiet;
        RemoveLeftOvers(base);
    }
    path = base + kFolderName;
    wxString made;
    if (MakeUniqueFolder(path, made)) {
        path = made;
        created = true;
        WriteOwner(path);
        wxLogDebug("Created temp dir %s", path);
    }
}

TempFolder::~TempFolder() {
    // Only a folder that this object made is removed: the base name is not ours.
    if (created && DirExists(path))
        DeleteFolder(path);
    if (created)
        wxRemoveFile(OwnerFile(path));
}

} // namespace File
