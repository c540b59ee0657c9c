// Start-up when something is wrong around the program: a damaged or
// unreadable settings file, a home folder the single-instance guard cannot
// write in. Each is said once, in plain words, over the main window and
// never inside another dialog; the MIDI setup still works and Exit ends
// the program.
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/listbox.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "app/app.h"
#include "app/frmmain.h"
#include "app_test_support.h"
#include "harl/midi/fake_service.h"
#include "harl/midi/midi_service.h"
#include "harl/midi/ui/dlg_midi.h"
#include "tests/support/modal_dialog.h"
#include "tests/support/wait_for.h"

namespace {

using AppTest::ScopedApp;

// No other modal dialog is running underneath `dialog`.
bool AloneOnScreen(wxDialog* dialog) {
    for (wxWindow* window : wxTopLevelWindows) {
        auto* other = dynamic_cast<wxDialog*>(window);
        if (other != nullptr && other != dialog && other->IsModal())
            return false;
    }
    return true;
}

// Expects the start-up notice: a warning over the main window whose text
// holds each of `fragments`; presses OK.
class ExpectNotice : public wxExpectModalBase<wxMessageDialog, ExpectNotice> {
public:
    explicit ExpectNotice(std::vector<wxString> textFragments, bool overMainWindow = true)
        : fragments(std::move(textFragments)), overMain(overMainWindow) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override {
        EXPECT_EQ(dialog->GetCaption(), "Bevra Manager");
        for (const wxString& fragment : fragments)
            EXPECT_TRUE(dialog->GetMessage().Contains(fragment))
                << "'" << fragment << "' missing from: " << dialog->GetMessage();
        EXPECT_TRUE(dialog->GetMessageDialogStyle() & wxICON_WARNING);
        if (overMain) {
            EXPECT_NE(wxTheApp->GetTopWindow(), nullptr);
            EXPECT_EQ(dialog->GetParent(), wxTheApp->GetTopWindow());
        }
        EXPECT_TRUE(AloneOnScreen(dialog)) << "shown inside another modal dialog";
        return wxID_OK;
    }

private:
    std::vector<wxString> fragments;
    bool overMain;
};

// Picks the first device of each list in the MIDI setup dialog and presses OK,
// or cancels it.
class AnswerSetup : public wxExpectModalBase<Harl::MIDI::CDlgMIDI, AnswerSetup> {
public:
    explicit AnswerSetup(bool choose) : chooses(choose) {}

protected:
    int OnInvoked(Harl::MIDI::CDlgMIDI* dialog) const override {
        EXPECT_TRUE(AloneOnScreen(dialog));
        if (!chooses)
            return wxID_CANCEL;
        return BevraTest::ChoosePorts(dialog, "Drum In", "Drum Out");
    }

private:
    bool chooses;
};

std::string Bytes(const wxString& path) {
    std::ifstream in(path.utf8_string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

wxString StoredInFile(const wxString& path, const wxString& key) {
    wxFileConfig file("Bevra Manager", "Brunsk", path, wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    return file.Read(key, wxEmptyString);
}

const char kDamaged[] = "WorkingDir=/x\nfoo\nbar\n[MIDI/In]\nName=Old USB:MIDI 1\n"
                        "[MIDI/Out]\nName=Old USB:MIDI 1\n";

// A CApp made here has no command line until one is given.
class StartedApp : public ScopedApp<CApp> {
public:
    StartedApp() { (*this)->argc = 0; }
};

class StartNotices : public ::testing::Test {
protected:
    StartNotices() : service({"Drum In"}, {"Drum Out"}) {}

    void SetUp() override {
        AppTest::QuietToolkit();
        Harl::MIDI::SetMIDIService(&service);
        ASSERT_TRUE(wxGetEnv("XDG_CONFIG_HOME", &configHome));
        wxFileName::Rmdir(configHome, wxPATH_RMDIR_RECURSIVE);
        wxFileName::Mkdir(configHome, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        settingsFile = configHome + "/Bevra Manager.conf";
    }
    void TearDown() override { Harl::MIDI::SetMIDIService(nullptr); }

    void WriteSettings(const char* text) { std::ofstream(settingsFile.utf8_string()) << text; }

    // Exit from the menu; the window goes and the application ends.
    void Exit(CApp& app) {
        wxWeakRef<wxWindow> frame(app.GetTopWindow());
        ASSERT_TRUE(frame);
        wxCommandEvent exit(wxEVT_MENU, wxID_EXIT);
        frame->GetEventHandler()->ProcessEvent(exit);
        EXPECT_TRUE(BevraTest::WaitFor("Exit to close the window", [&frame] { return !frame; }));
        app.OnExit();
    }

    Harl::MIDI::CFakeService service;
    wxString configHome;
    wxString settingsFile;
};

TEST_F(StartNotices, DamagedFileIsReportedOnceAndTheChoiceIsStored) {
    WriteSettings(kDamaged);
    StartedApp app;
    bool started = false;
    wxTEST_DIALOG(started = AppTest::Start(*app),
                  ExpectNotice({settingsFile, "is damaged", "2 lines", "default values"}),
                  AnswerSetup(true));
    ASSERT_TRUE(started);
    // On disk before the program ends: a killed program keeps the choice.
    EXPECT_EQ(StoredInFile(settingsFile, "/MIDI/In/Name"), "Drum In");
    EXPECT_EQ(StoredInFile(settingsFile, "/MIDI/Out/Name"), "Drum Out");
    EXPECT_EQ(StoredInFile(settingsFile, "/WorkingDir"), "/x") << "what could be read stays";
    Exit(*app);
}

TEST_F(StartNotices, DamagedFileIsLeftAsItIsWhenNothingIsChosen) {
    WriteSettings(kDamaged);
    StartedApp app;
    wxTEST_DIALOG(AppTest::Start(*app), ExpectNotice({settingsFile, "is damaged"}),
                  AnswerSetup(false));
    Exit(*app);
    EXPECT_EQ(Bytes(settingsFile), kDamaged);
}

TEST_F(StartNotices, UnreadableFileIsReportedAndNeverOverwritten) {
    // A folder where the file should be cannot be read as one, even by root.
    ASSERT_TRUE(wxFileName::Mkdir(settingsFile));
    StartedApp app;
    bool started = false;
    wxTEST_DIALOG(started = AppTest::Start(*app),
                  ExpectNotice({settingsFile, "cannot be read", "default settings"}),
                  AnswerSetup(true));
    ASSERT_TRUE(started);
    EXPECT_NE(app->GetTopWindow(), nullptr);
    Exit(*app);
    EXPECT_TRUE(wxFileName::DirExists(settingsFile)) << "left as it was";
}

TEST_F(StartNotices, UnreadableFileKeepsItsBytes) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    WriteSettings(kDamaged);
    ASSERT_TRUE(wxFileName(settingsFile).SetPermissions(0));
    StartedApp app;
    wxTEST_DIALOG(AppTest::Start(*app), ExpectNotice({settingsFile, "cannot be read"}),
                  AnswerSetup(true));
    Exit(*app);
    wxFileName(settingsFile).SetPermissions(wxPOSIX_USER_READ | wxPOSIX_USER_WRITE);
    EXPECT_EQ(Bytes(settingsFile), kDamaged);
}

TEST_F(StartNotices, GoodFileSaysNothing) {
    WriteSettings("WorkingDir=/home/drummer\n[MIDI/In]\nName=Drum In\n[MIDI/Out]\nName=Drum Out\n");
    StartedApp app;
    bool started = false;
    {
        BevraTest::CTestModalHook noDialog(__FILE__, __LINE__, "GoodFileSaysNothing");
        started = AppTest::Start(*app);
    }
    ASSERT_TRUE(started);
    Exit(*app);
}

TEST_F(StartNotices, HomeFolderWithoutWriteAccessIsSaidPlainly) {
    wxString home;
    wxGetEnv("HOME", &home);
    const wxString missing = home + "/no-such-home";
    wxSetEnv("HOME", missing);
    StartedApp app;
    bool started = false;
    wxTEST_DIALOG(started = AppTest::Start(*app),
                  ExpectNotice({"cannot write in your home folder", missing}, false),
                  AnswerSetup(false));
    wxSetEnv("HOME", home);
    EXPECT_TRUE(started) << "the program starts anyway";
    Exit(*app);
}

} // namespace
