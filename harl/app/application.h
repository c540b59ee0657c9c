#pragma once
// The in-house application base: owns the per-user settings store, installs
// the image and layout loaders and knows the main window's minimum size.
#include <cstdint>
#include <memory>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

namespace Harl {

class CApplication : public wxApp {
public:
    explicit CApplication(const wxString& applicationName);
    ~CApplication() override;

    bool OnInit() override;
    int OnExit() override;

    // The settings store; null before OnInit and after OnExit.
    wxConfigBase* GetConfig() const { return settings.get(); }
    wxSize GetMinFrameSize() const { return wxSize(minFrameWidth, minFrameHeight); }

    // Where the settings store keeps its file (XDG layout:
    // $XDG_CONFIG_HOME/<application name>.conf, by default ~/.config); valid after OnInit.
    wxString GetSettingsFile() const;
    // Why the settings file could not be used as it is (unreadable or with
    // damaged lines), for the user; empty when it was fine or absent.
    const wxString& GetSettingsProblem() const { return settingsProblem; }

private:
    std::unique_ptr<wxConfigBase> OpenSettings();

    wxString settingsProblem;
    wxString applicationName;
    std::unique_ptr<wxConfigBase> settings;
    std::int32_t minFrameWidth = 0;
    std::int32_t minFrameHeight = 0;
};

} // namespace Harl
