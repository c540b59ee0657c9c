// The real main window under Wine against the drum inside wineloop.drv, over
// Wine's own winmm: start-up with stored ports reaches "Ready to roll" and
// "Connected", and Get Bank through the bank dialog and the file dialog
// fetches the programs the drum holds.
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <wx/combobox.h>
#include <wx/filename.h>
#include <wx/stattext.h>
#include <wx/utils.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#include "app/app.h"
#include "app/frmmain.h"
#include "dialogs/dialog_bank.h"
#include "emulator/program_memory.h"
#include "harl/port/midi_settings.h"
#include "queue/folder_zip.h"
#include "tests/app/app_test_support.h"
#include "tests/dialogs/bank_dialog_support.h"
#include "tests/support/modal_dialog.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/wait_for.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using DialogsTest::CAnswerFileDialog;
using DialogsTest::Click;
using DialogsTest::CWhenModal;
using DialogsTest::FileDialogSeen;

const char* const kReady = "Ready to roll";
const char* const kDrum = "Bevra Drum";

class WindowDrumTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppTest::InstallLayout();
        // The driver reads its options when a program first opens one of its
        // devices; the memory folder is this test's own.
        memory = scratch.Path() / "memory";
        wxSetEnv("BEVRA_DRUM", "--seed 7 --memory \"" + memory.string() + "\"");
        app->Harl::CApplication::OnInit();
        Harl::Port::CMIDISettings settings;
        settings.inName = kDrum;
        settings.outName = kDrum;
        settings.Save();
        frame = new CFrmMain("Bevra Manager");
        frame->EnableBankCommands(false);
        frame->SetProgress(0);
        frame->Show();
        wxTheApp->SetTopWindow(frame);
        frame->Start();
    }
    void TearDown() override {
        if (frame)
            frame->Destroy();
        BevraTest::WaitFor("the window to be destroyed", [this] { return !frame; });
        app->OnExit();
    }

    wxString Status() { return frame->GetStatus(); }
    wxString Indicator() { return XRCCTRL(*frame, "ID_TEXT_CONNECTED", wxStaticText)->GetLabel(); }
    testing::AssertionResult WaitForStatus(const wxString& text,
                                           std::chrono::milliseconds deadline) {
        return BevraTest::WaitFor(
            "the status \"" + text.utf8_string() + "\"", [&] { return Status() == text; },
            deadline);
    }

    AppTest::ScopedApp<CApp> app;
    BevraTest::CScratchFolder scratch{"window_drum_test"};
    fs::path memory;
    wxWeakRef<CFrmMain> frame;
};

TEST_F(WindowDrumTest, StoredPortsConnectAndGetBankFetchesTheDrumsPrograms) {
    // Wine starts slowly on a busy machine: the handshake gets time.
    ASSERT_TRUE(WaitForStatus(kReady, 60s)) << Status();
    EXPECT_EQ(Indicator(), "Connected");

    // Get Bank as the user does it: bank 3 chosen, "Save To File...", saved.
    const fs::path banks = scratch.Path() / "banks";
    fs::create_directories(banks);
    const wxString archive = wxString::FromUTF8((banks / "Bank 3.vx4_bank").u8string());
    bool appeared = false;
    FileDialogSeen fileDialog;
    {
        CWhenModal<CDialogBankUpload> user([&](CDialogBankUpload& dialog) {
            appeared = true;
            dialog.GetBankList()->SetSelection(2);
            wxTEST_DIALOG(Click(dialog, "ID_BUTTON_UPLOAD"),
                          CAnswerFileDialog(fileDialog, archive));
        });
        wxCommandEvent event(wxEVT_MENU, XRCID("ID_MENUITEM_BANK_UPLOAD"));
        frame->ProcessWindowEvent(event);
    }
    ASSERT_TRUE(appeared);
    ASSERT_TRUE(WaitForStatus("Bank 3 saved to file Bank 3.", 120s)) << Status();

    // Every program of the archive is the drum's, in its slot.
    const fs::path unpacked = scratch.Path() / "unpacked";
    fs::create_directories(unpacked / "Bank 1");
    Queue::CFolderUnzip unzip(archive, (unpacked / "Bank 1").string());
    ASSERT_EQ(unzip.Run(), Queue::StepResult::kOk);
    Emulator::CProgramMemory fetched;
    ASSERT_EQ(fetched.Load(unpacked.string()), "");
    Emulator::CProgramMemory drum;
    ASSERT_EQ(drum.Load(memory.string()), "");
    int programs = 0;
    for (int slot = 0; slot < Emulator::kBankSlots; ++slot) {
        SCOPED_TRACE(slot);
        if (!fetched.Get(0, slot).present)
            continue;
        ++programs;
        EXPECT_TRUE(fetched.Get(0, slot) == drum.Get(2, slot));
    }
    EXPECT_GT(programs, 30);
}

} // namespace
