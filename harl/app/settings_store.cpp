#include "harl/app/settings_store.h"

#include <wx/stdpaths.h>

namespace Harl {

const char* const kVendorName = "Brunsk";

namespace {

constexpr long kSettingsStyle = wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE;

// With the XDG layout the file is $XDG_CONFIG_HOME/<application name>.conf.
void UseXdgLayout() {
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
}

} // namespace

wxString GetSettingsFile(const wxString& applicationName) {
    UseXdgLayout();
    return wxFileConfig::GetLocalFileName(applicationName, kSettingsStyle);
}

std::unique_ptr<wxFileConfig> OpenSettingsStore(const wxString& applicationName) {
    UseXdgLayout();
    return std::make_unique<wxFileConfig>(applicationName, kVendorName, wxEmptyString,
                                          wxEmptyString, kSettingsStyle);
}

} // namespace Harl
