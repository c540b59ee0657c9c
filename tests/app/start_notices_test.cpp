// Start-up when something is wrong around the program: a damaged or
// unreadable settings file, a home folder the single-instance guard cannot
// write in. Each is said once, in plain words, over the main window and
// never inside another dialog; the MIDI setup still works and Exit ends
// the program.
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <wx/filename.h>
#include <wx/listbox.h>
#include <wx/utils.h>

#include "app/app.h"
#include "app/frmmain.h"
#include "app_test_support.h"
#include "harl/midi/fake_service.h"
#include "harl/midi/midi_service.h"
#include "harl/midi/ui/dlg_midi.h"
#include "tests/support/modal_dialog.h"
#include "tests/support/scoped_env.h"
#include "tests/support/wait_for.h"

namespace {

using StartedApp = AppTest::StartedApp<CApp>;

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

const char kDamaged[] = "WorkingDir=/x\nfoo\nbar\n[MIDI/In]\nName=Old USB:MIDI 1\n"
                        "[MIDI/Out]\nName=Old USB:MIDI 1\n";

class StartNotices : public AppTest::FreshSettings {
protected:
    StartNotices() : service({"Drum In"}, {"Drum Out"}) {}

    void SetUp() override {
        FreshSettings::SetUp();
        Harl::MIDI::SetMIDIService(&service);
    }
    void TearDown() override { Harl::MIDI::SetMIDIService(nullptr); }

    Harl::MIDI::CFakeService service;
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
    EXPECT_EQ(OnDisk("/MIDI/In/Name"), "Drum In");
    EXPECT_EQ(OnDisk("/MIDI/Out/Name"), "Drum Out");
    EXPECT_EQ(OnDisk("/WorkingDir"), "/x") << "what could be read stays";
    AppTest::Exit(*app);
}

TEST_F(StartNotices, DamagedFileIsLeftAsItIsWhenNothingIsChosen) {
    WriteSettings(kDamaged);
    StartedApp app;
    wxTEST_DIALOG(AppTest::Start(*app), ExpectNotice({settingsFile, "is damaged"}),
                  AnswerSetup(false));
    AppTest::Exit(*app);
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
    AppTest::Exit(*app);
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
    AppTest::Exit(*app);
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
    AppTest::Exit(*app);
}

TEST_F(StartNotices, HomeFolderWithoutWriteAccessIsSaidPlainly) {
    wxString home;
    wxGetEnv("HOME", &home);
    const wxString missing = home + "/no-such-home";
    const BevraTest::CScopedEnv noHome("HOME", missing);
    StartedApp app;
    bool started = false;
    wxTEST_DIALOG(started = AppTest::Start(*app),
                  ExpectNotice({"cannot write in your home folder", missing}, false),
                  AnswerSetup(false));
    EXPECT_TRUE(started) << "the program starts anyway";
    AppTest::Exit(*app);
}

} // namespace
