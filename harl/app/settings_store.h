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

// The settings store on that file. With `makeFolder` the folder that the file is
// written into on exit is made first; a reader leaves it alone.
std::unique_ptr<wxFileConfig> OpenSettingsStore(const wxString& applicationName, bool makeFolder);

} // namespace Harl
