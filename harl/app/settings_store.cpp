/*
 * Locates and opens the per-user settings store through two builds of the same pair of functions:
 * the registry on Windows, a wxFileConfig elsewhere. Off Windows both functions select the same
 * file layout and pass the same style, so the path that is reported is the one the store uses.
 */
#include "harl/app/settings_store.h"

#include <wx/stdpaths.h>
#ifdef __WINDOWS__
#include <wx/msw/regconf.h>
#else
#include <wx/fileconf.h>
#endif

namespace Harl {

const char* const kVendorName = "Brunsk";

namespace {

constexpr long kSettingsStyle = wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE;

#ifndef __WINDOWS__
// With the XDG layout the file is $XDG_CONFIG_HOME/<application name>.conf.
void UseXdgLayout() {
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
}
#endif

} // namespace

#ifdef __WINDOWS__

wxString GetSettingsFile(const wxString& applicationName) {
    return wxString("HKEY_CURRENT_USER\\Software\\") + kVendorName + "\\" + applicationName;
}

std::unique_ptr<wxConfigBase> OpenSettingsStore(const wxString& applicationName) {
    return std::make_unique<wxRegConfig>(applicationName, kVendorName, wxEmptyString, wxEmptyString,
                                         kSettingsStyle);
}

#else

wxString GetSettingsFile(const wxString& applicationName) {
    // The layout belongs to the process-wide wxStandardPaths object, so it is set again here and
    // not left to depend on an earlier OpenSettingsStore.
    UseXdgLayout();
    return wxFileConfig::GetLocalFileName(applicationName, kSettingsStyle);
}

std::unique_ptr<wxConfigBase> OpenSettingsStore(const wxString& applicationName) {
    UseXdgLayout();
    return std::make_unique<wxFileConfig>(applicationName, kVendorName, wxEmptyString,
                                          wxEmptyString, kSettingsStyle);
}

#endif

} // namespace Harl
