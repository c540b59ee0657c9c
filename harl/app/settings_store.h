#pragma once
// The per-user settings file, one for every program of the package: the window
// and the command-line tool read the same MIDI port names from it.
#include <memory>
#include <wx/fileconf.h>
#include <wx/string.h>

namespace Harl {

// The vendor name under which every program of the package keeps its settings.
extern const char* const kVendorName;

// $XDG_CONFIG_HOME/<application name>.conf (by default in ~/.config); machine-wide
// defaults may stand in /etc/<application name>.conf.
wxString GetSettingsFile(const wxString& applicationName);

// The settings store on that file. It writes the file on exit when something changed,
// but does not make the folder for it.
std::unique_ptr<wxFileConfig> OpenSettingsStore(const wxString& applicationName);

} // namespace Harl
