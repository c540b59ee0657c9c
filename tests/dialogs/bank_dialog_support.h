#pragma once
// Drives the bank dialogs in their real modal runs: an action runs once the
// dialog is modal, clicks go through the buttons' handlers, and the file
// dialogs are answered with wxTEST_DIALOG.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <utility>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/frame.h>
#include <wx/testing.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#include "tests/app/app_test_support.h"
#include "tests/support/modal_dialog.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/wait_for.h"

namespace DialogsTest {

// The file dialog as the bank dialog set it up, and the answer to give it.
struct FileDialogSeen {
    wxString message;
    wxString directory;
    wxString filename;
    wxString wildcard;
    long style = 0;
};

class CAnswerFileDialog : public wxExpectModalBase<wxFileDialog, CAnswerFileDialog> {
public:
    // `path` empty: the user cancels; otherwise the user picks `path`.
    CAnswerFileDialog(FileDialogSeen& seen_, wxString path_)
        : seen(seen_), path(std::move(path_)) {}

protected:
    int OnInvoked(wxFileDialog* dialog) const override {
        seen.message = dialog->GetMessage();
        seen.directory = dialog->GetDirectory();
        seen.filename = dialog->GetFilename();
        seen.wildcard = dialog->GetWildcard();
        seen.style = dialog->GetWindowStyle();
        if (path.empty())
            return wxID_CANCEL;
        dialog->SetPath(path);
        // GTK's chooser takes the path in asynchronously.
        EXPECT_TRUE(BevraTest::WaitFor("the file dialog to take " + path.utf8_string(),
                                       [&] { return dialog->GetPath() == path; }));
        return wxID_OK;
    }

private:
    FileDialogSeen& seen;
    wxString path;
};

// Runs `action` on the first modal dialog of type T that appears. A dialog
// still open after the deadline (10 s of ticks) is ended with kStuck, so a
// test fails instead of hanging.
template <class T> class CWhenModal : public wxTimer {
public:
    static constexpr int kStuck = 99;

    explicit CWhenModal(std::function<void(T&)> action_) : action(std::move(action_)) { Start(20); }

    void Notify() override {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxDialog*>(window);
            if (dialog == nullptr || !dialog->IsModal())
                continue;
            if (++ticks > 500) {
                ADD_FAILURE() << "dialog still open: " << dialog->GetTitle();
                Stop();
                dialog->EndModal(kStuck);
                return;
            }
            // An answered dialog stays modal until its event loop gets back
            // round, which a tick of this timer may come before.
            if (done)
                continue;
            if (auto* wanted = dynamic_cast<T*>(dialog)) {
                done = true;
                action(*wanted);
                return;
            }
        }
    }

private:
    std::function<void(T&)> action;
    bool done = false;
    int ticks = 0;
};

// A click on the named button, as the toolkit delivers it.
inline void Click(wxDialog& dialog, const char* name) {
    wxWindow* button = dialog.FindWindow(XRCID(name));
    ASSERT_NE(button, nullptr) << name;
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

// The Escape key, as the toolkit first offers it to the dialog.
inline void PressEscape(wxDialog& dialog) {
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = WXK_ESCAPE;
    key.SetEventObject(&dialog);
    dialog.GetEventHandler()->ProcessEvent(key);
}

// A main window for the dialogs to sit over, with the layout installed.
class WithMainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        startFolder = wxGetCwd();
        AppTest::InstallLayout();
        frame =
            new wxFrame(nullptr, wxID_ANY, "Bevra Manager", wxPoint(200, 150), wxSize(700, 500));
        wxTheApp->SetTopWindow(frame);
        frame->Show();
    }
    void TearDown() override {
        wxTheApp->SetTopWindow(nullptr);
        wxWeakRef<wxFrame> gone(frame);
        frame->Destroy();
        EXPECT_TRUE(BevraTest::WaitFor("the main window to go", [&gone] { return !gone; }));
        // The file dialogs run with wxFD_CHANGE_DIR, and their folders go with the
        // scratch folder: the next test starts where this one did.
        wxSetWorkingDirectory(startFolder);
    }

    // A real folder (the GTK file dialog hands back only paths that can exist).
    wxString MakeFolder(const char* name) {
        const std::filesystem::path path = scratch.Path() / name;
        std::filesystem::create_directories(path);
        return path.string();
    }
    static wxString MakeFile(const wxString& path) {
        std::ofstream(path.utf8_string()) << "PK";
        return path;
    }

    wxFrame* frame = nullptr;
    wxString startFolder; // the process's working folder before the test
    BevraTest::CScratchFolder scratch{"bevra_dialogs"};
};

} // namespace DialogsTest
