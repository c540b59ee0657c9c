#pragma once
// Packs files into a ZIP archive of stored entries and unpacks an archive into a folder.
#include "harl/zip/izip.h"

#include <wx/arrstr.h>
#include <wx/string.h>

namespace Harl::Zip {

class CZipArchive {
public:
    enum Result { kDone = 0, kFailed = 1, kStopped = 2 };

    CZipArchive(const wxString& archivePath, IZip* progress);

    // Writes every listed file as a stored entry named relative to baseFolder.
    Result Zip(const wxArrayString& files, const wxString& baseFolder);

    // Extracts every entry below destinationFolder. Entries that would land outside it
    // (absolute names, ".." components) and symbolic-link entries fail the run.
    Result Unzip(const wxString& destinationFolder);

private:
    wxString archivePath;
    IZip* progress; // not owned
};

} // namespace Harl::Zip
