#pragma once
// This program's application object: single instance per user (a later start
// hands its bank files over), built-in layout, the main window, and the
// "WorkingDir" setting.
#include <memory>
#include <wx/arrstr.h>
#include <wx/defs.h>
#include <wx/snglinst.h>

#include "harl/app/application.h"

class CFrmMain;
class CInstanceChannel;
class CQuitOnSignal;
struct StartupOptions;

// Program title: application name, window title, message caption and guard name.
extern const char* const kProgramTitle; // "Bevra Manager"

class CApp : public Harl::CApplication {
public:
    CApp();
    ~CApp() override;

    bool OnInit() override;
    // Ends at once, successfully, when the start only handed its files over.
    int OnRun() override;
    int OnExit() override;

    // The folder the bank file dialogs start in; empty when never stored.
    // Only between OnInit and OnExit (the settings store must exist).
    wxString GetWorkingDir() const;
    void SetWorkingDir(const wxString& folder);

    // The running application when it is a CApp, else null (e.g. in tests).
    static CApp* Get();

private:
    void CreateMainWindow(const StartupOptions& options);
    // Files a later start handed over; none only brings the window forward.
    void OnHandedFiles(const wxArrayString& files);

    std::unique_ptr<wxSingleInstanceChecker> instanceGuard;
    std::unique_ptr<CInstanceChannel> channel;
    // SIGTERM, SIGHUP and SIGINT end the program as File > Exit with "Yes" does.
    std::unique_ptr<CQuitOnSignal> quitOnSignal;
    bool handedOver = false;
};
