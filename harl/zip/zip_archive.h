#pragma once
// Packs files into a ZIP archive of stored entries and unpacks an archive into a folder.
#include "harl/zip/izip.h"

#include <cstdint>
#include <wx/arrstr.h>
#include <wx/string.h>

namespace Harl::Zip {

class CZipArchive {
public:
    enum class Result : int32_t {
        kDone = 0,
        kFailed = 1,  // GetFailure says why
        kStopped = 2, // the progress asked to stop
    };

    CZipArchive(const wxString& archivePath, IZip* progress);

    // Writes every listed file as a stored entry named relative to baseFolder. The
    // archive is written beside its path and put in place only when complete: a
    // failed or stopped run leaves an older archive of that name as it was.
    Result Zip(const wxArrayString& files, const wxString& baseFolder);

    // Extracts every entry below destinationFolder. Entries that would land outside it
    // (absolute names, ".." components) and symbolic-link entries fail the run.
    Result Unzip(const wxString& destinationFolder);

    // Why the last run failed, naming the file and the system's reason; empty after
    // a run that did not fail.
    const wxString& GetFailure() const { return failure; }

    // The fixed English name of a result ("Unknown result" for codes not produced).
    static wxString GetResultName(Result result);

private:
    wxString archivePath;
    wxString failure;
    IZip* progress; // not owned
};

} // namespace Harl::Zip
