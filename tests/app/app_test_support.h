#pragma once
// Shared set-up for the application shell's window tests: toolkit failures
// become test failures instead of pop-ups, the layout is installed once, and a
// CApp can stand in as the running application for one test.
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>
#include <wx/app.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/process.h>
#include <wx/testing.h>
#include <wx/utils.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#include "Resources/resources.h"
#include "tests/support/wait_for.h"

// Readable wxString values in failure messages.
inline void PrintTo(const wxString& value, std::ostream* out) {
    *out << '"' << value.utf8_str() << '"';
}

namespace AppTest {

// Assertions and logged errors would otherwise open dialogs nobody answers.
inline void QuietToolkit() {
    wxSetAssertHandler([](const wxString& file, int line, const wxString& func,
                          const wxString& cond, const wxString& msg) {
        ADD_FAILURE_AT(file.utf8_str(), line)
            << "toolkit assertion in " << func << ": " << cond << " " << msg;
    });
    delete wxLog::SetActiveTarget(new wxLogStderr);
}

// What CApplication's start-up installs, for tests that build windows without it.
inline void InstallLayout() {
    QuietToolkit();
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_XPM))
        wxImage::AddHandler(new wxXPMHandler);
    static bool handlers = false;
    if (!handlers) {
        wxXmlResource::Get()->InitAllHandlers();
        handlers = true;
    }
    InstallLayoutResources();
}

// Makes a new application object the running one while it lives.
template <typename App> class ScopedApp {
public:
    ScopedApp() : previous(wxApp::GetInstance()), app(std::make_unique<App>()) {
        wxApp::SetInstance(app.get());
    }
    ~ScopedApp() {
        app.reset();
        wxApp::SetInstance(previous);
    }
    App& operator*() { return *app; }
    App* operator->() { return app.get(); }

private:
    wxAppConsole* previous;
    std::unique_ptr<App> app;
};

// An application object with no command line until one is given, running
// while it lives.
template <typename App> class StartedApp : public ScopedApp<App> {
public:
    StartedApp() { (*this)->argc = 0; }
};

// Exit from the menu; the window goes and the application ends.
template <typename App> void Exit(App& app) {
    wxWeakRef<wxWindow> frame(app.GetTopWindow());
    ASSERT_TRUE(frame);
    wxCommandEvent exit(wxEVT_MENU, wxID_EXIT);
    frame->GetEventHandler()->ProcessEvent(exit);
    EXPECT_TRUE(BevraTest::WaitFor("Exit to close the window", [&frame] { return !frame; }));
    app.OnExit();
}

// A test whose settings file starts out missing, in an emptied XDG_CONFIG_HOME.
class FreshSettings : public ::testing::Test {
protected:
    void SetUp() override {
        QuietToolkit();
        ASSERT_TRUE(wxGetEnv("XDG_CONFIG_HOME", &configHome));
        wxFileName::Rmdir(configHome, wxPATH_RMDIR_RECURSIVE);
        wxFileName::Mkdir(configHome, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        settingsFile = configHome + "/Bevra Manager.conf";
    }

    void WriteSettings(const char* text) { std::ofstream(settingsFile.utf8_string()) << text; }

    // What a fresh store reads from the file on disk.
    std::string OnDisk(const wxString& key) const {
        wxFileConfig file("Bevra Manager", "Brunsk", settingsFile, wxEmptyString,
                          wxCONFIG_USE_LOCAL_FILE);
        return file.Read(key, wxEmptyString).utf8_string();
    }

    wxString configHome;
    wxString settingsFile;
};

// Starts the application as the toolkit does: OnInit, then what it leaves to the
// event loop's first turn (opening the stored MIDI ports, perhaps the MIDI setup).
template <typename App> bool Start(App& app) {
    const bool started = app.OnInit();
    app.ProcessPendingEvents();
    return started;
}

// Expects one message box with this caption and icon, and presses OK. The text
// must equal `text`, or, when `text` is empty, contain each of `fragments`.
class ExpectMessageBox : public wxExpectModalBase<wxMessageDialog, ExpectMessageBox> {
public:
    ExpectMessageBox(const wxString& expectedCaption, const wxString& text, long iconStyle,
                     std::vector<wxString> textFragments = {})
        : caption(expectedCaption), message(text), icon(iconStyle),
          fragments(std::move(textFragments)) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override {
        EXPECT_EQ(dialog->GetCaption(), caption);
        if (!message.empty()) {
            EXPECT_EQ(dialog->GetMessage(), message);
        }
        for (const wxString& fragment : fragments)
            EXPECT_TRUE(dialog->GetMessage().Contains(fragment))
                << "'" << fragment << "' missing from: " << dialog->GetMessage();
        EXPECT_TRUE(dialog->GetMessageDialogStyle() & icon) << "icon style " << icon;
        EXPECT_TRUE(dialog->GetMessageDialogStyle() & wxOK);
        return wxID_OK;
    }

private:
    wxString caption;
    wxString message;
    long icon;
    std::vector<wxString> fragments;
};

// The real program (BEVRA_BINARY_DIR/app/bevra-manager), started with this
// process's environment; ended with SIGTERM when this goes.
class CRunningProgram {
public:
    CRunningProgram() {
        wxString binaryDir;
        if (!wxGetEnv("BEVRA_BINARY_DIR", &binaryDir))
            return;
        const wxString program = binaryDir + "/app/bevra-manager";
        if (wxFileName::FileExists(program))
            pid = wxExecute(program, wxEXEC_ASYNC, new Watch(ended));
    }
    ~CRunningProgram() {
        if (pid > 0 && !*ended) {
            wxProcess::Kill(static_cast<int>(pid), wxSIGTERM);
            BevraTest::WaitFor(
                "the program to end", [this] { return *ended; }, std::chrono::seconds(30));
        }
    }
    CRunningProgram(const CRunningProgram&) = delete;
    CRunningProgram& operator=(const CRunningProgram&) = delete;

    // 0 when the program could not be started.
    long GetPid() const { return pid; }
    bool HasEnded() const { return *ended; }

private:
    // Outlives this object when the program does not end in time.
    class Watch : public wxProcess {
    public:
        explicit Watch(std::shared_ptr<bool> endedFlag) : ended(std::move(endedFlag)) {}
        void OnTerminate(int, int) override {
            *ended = true;
            delete this;
        }

    private:
        std::shared_ptr<bool> ended;
    };

    std::shared_ptr<bool> ended = std::make_shared<bool>(false);
    long pid = 0;
};

} // namespace AppTest
