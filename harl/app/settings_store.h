#pragma once
// The per-user settings file, one for every program of the package: the window
// and the command-line tool read the same MIDI port names from it.
#include <memory>
#include <wx/config.h>
#include <wx/string.h>

namespace Harl {

// The vendor name under which every program of the package keeps its settings.
extern const char* const kVendorName;

// $XDG_CONFIG_HOME/<application name>.conf (by default in ~/.config); machine-wide
// defaults may stand in /etc/<application name>.conf. On Windows the settings
// live in the registry, and this is the name of their key.
wxString GetSettingsFile(const wxString& applicationName);

// The settings store: on that file, which it writes on exit when something
// changed (but does not make the folder for); on Windows the registry key
// HKEY_CURRENT_USER\Software\<vendor>\<application name>, with defaults from
// the same key under HKEY_LOCAL_MACHINE.
std::unique_ptr<wxConfigBase> OpenSettingsStore(const wxString& applicationName);

} // namespace Harl
