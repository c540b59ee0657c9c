// One instance per user: while the real program runs, a second start shows
// "Bevra Manager is already running." and creates no window.
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/process.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include "app/app.h"
#include "app_test_support.h"
#include "tests/support/wait_for.h"

namespace {

using AppTest::ExpectMessageBox;
using AppTest::ScopedApp;

// The guard's lock file holds the pid of the instance that owns the name.
bool HoldsTheName(long pid) {
    const wxString lock = wxGetHomeDir() + "/Bevra Manager-" + wxGetUserId();
    wxFFile file;
    char content[32] = {};
    if (!wxFileName::FileExists(lock) || !file.Open(lock, "rb"))
        return false;
    file.Read(content, sizeof content - 1);
    return std::strtol(content, nullptr, 10) == pid; // the pid is written NUL-terminated
}

TEST(SingleInstance, SecondStartIsRefusedWithAMessageAndNoWindow) {
    AppTest::QuietToolkit();
    // An earlier run's first instance saved its settings as it closed.
    const wxString settings = wxGetHomeDir() + "/.config/Bevra Manager.conf";
    if (wxFileName::FileExists(settings))
        wxRemoveFile(settings);
    AppTest::CRunningProgram first;
    const long pid = first.GetPid();
    ASSERT_GT(pid, 0) << "BEVRA_BINARY_DIR/app/bevra-manager starts";
    ASSERT_TRUE(BevraTest::WaitFor(
        "the program to hold the instance name", [pid] { return HoldsTheName(pid); },
        std::chrono::seconds(30)))
        << "the first instance took the name";

    const size_t windowsBefore = wxTopLevelWindows.size();
    {
        ScopedApp<CApp> second;
        bool started = true;
        wxTEST_DIALOG(started = second->OnInit(),
                      ExpectMessageBox("Bevra Manager", "Bevra Manager is already running.",
                                       wxICON_INFORMATION));
        EXPECT_FALSE(started);
        EXPECT_EQ(wxTopLevelWindows.size(), windowsBefore) << "no window was created";
        EXPECT_EQ(second->GetTopWindow(), nullptr);
        EXPECT_EQ(second->GetConfig(), nullptr) << "the refused start released its store";
        EXPECT_EQ(wxConfigBase::Get(false), nullptr);
    }
    EXPECT_FALSE(wxFileName::FileExists(settings)) << "nothing was written to the settings";
    EXPECT_TRUE(HoldsTheName(pid)) << "the refused start left the first instance's name alone";
}

} // namespace
