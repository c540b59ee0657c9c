#pragma once
// What Unzip checks before it extracts anything: the entry names as the
// archive stores them and the link flags of its central directory.
#include <cstdint>
#include <wx/ffile.h>
#include <wx/string.h>

namespace Harl::Zip {

// True when an entry name may be extracted: relative, no drive, no ".." component
// with either separator.
bool IsSafeEntryName(const wxString& name);

// True when the external attributes mark a symbolic link (S_IFLNK in the high half).
bool IsLinkAttributes(uint32_t externalAttributes);

// True when every entry of the archive's central directory has a safe name and
// none is a link. An archive whose directory cannot be walked plainly is refused.
// Leaves the file position anywhere.
bool CentralDirectoryIsSafe(wxFFile& file);

} // namespace Harl::Zip
