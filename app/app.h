#pragma once
// This program's application object: single instance per user, built-in
// layout, the main window, and the "WorkingDir" setting.
#include <memory>
#include <wx/defs.h>
#include <wx/snglinst.h>

#include "harl/app/application.h"

class CFrmMain;
class wxApp;

// From now on SIGTERM, SIGHUP and SIGINT close the main window as File > Exit
// does, without asking (Unix; elsewhere nothing).
void CloseMainWindowOnSignals(wxApp& app);

// Program title: application name, window title, message caption and guard name.
extern const char* const kProgramTitle; // "Bevra Manager"

class CApp : public Harl::CApplication {
public:
    CApp();
    ~CApp() override;

    bool OnInit() override;
    int OnExit() override;

    // The folder the bank file dialogs start in; empty when never stored.
    // Only between OnInit and OnExit (the settings store must exist).
    wxString GetWorkingDir() const;
    void SetWorkingDir(const wxString& folder);

    // The running application when it is a CApp, else null (e.g. in tests).
    static CApp* Get();

private:
    void CreateMainWindow();

    std::unique_ptr<wxSingleInstanceChecker> instanceGuard;
};
