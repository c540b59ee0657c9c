#include "harl/app/settings_store.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>

namespace Harl {

const char* const kVendorName = "Brunsk";

namespace {

constexpr long kSettingsStyle = wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE;

} // namespace

wxString GetSettingsFile(const wxString& applicationName) {
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
    return wxFileConfig::GetLocalFileName(applicationName, kSettingsStyle);
}

std::unique_ptr<wxFileConfig> OpenSettingsStore(const wxString& applicationName, bool makeFolder) {
    const wxFileName file(GetSettingsFile(applicationName));
    if (makeFolder && !file.DirExists())
        wxFileName::Mkdir(file.GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    return std::make_unique<wxFileConfig>(applicationName, kVendorName, wxEmptyString,
                                          wxEmptyString, kSettingsStyle);
}

} // namespace Harl
