// The preview before a Send: the text, Send and Cancel in a real modal run, and
// "Don't show this again" kept in the settings.
#include <gtest/gtest.h>
#include <memory>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/fileconf.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "bank_dialog_support.h"
#include "dialogs/dialog_send_preview.h"
#include "manager/send_preview.h"
#include "tests/support/screenshot.h"

namespace {

using DialogsTest::CWhenModal;
using SendPreviewDialog = DialogsTest::WithMainWindow;

// Sends the click straight to the button's handlers and returns when they are done, so no mouse or
// focus is needed. The button is set as the event's source, as in a real click.
void Press(wxDialog& dialog, int id) {
    wxWindow* button = dialog.FindWindow(id);
    ASSERT_NE(button, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

TEST_F(SendPreviewDialog, SendOrCancelAndDontShowAgainIsRemembered) {
    const wxString file = MakeFolder("settings") + "/test.conf";
    // A settings file in the test's own folder, so that ticking the box does not change the real
    // settings.
    auto config = std::make_unique<wxFileConfig>("", "", file, "", wxCONFIG_USE_LOCAL_FILE);
    // Set does not take ownership and returns the previous object. The unique_ptr keeps the new
    // one alive until the old one is back.
    wxConfigBase* old = wxConfigBase::Set(config.get());
    CSendPreviewPrompt prompt(frame);
    const wxString text = "Send Bank to Bank 6:\nChanges: 1 slot (2)";

    // The order matters: the settings carry over from row to row, and the ticked row turns the
    // preview off, so it must come last.
    const struct {
        const char* description;
        int button;
        bool tick;
        bool sends;
    } rows[] = {
        {"cancel", wxID_CANCEL, false, false},
        {"send", wxID_OK, false, true},
        {"send, not again", wxID_OK, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.description);
        wxString shown;
        wxString title;
        CWhenModal<CDialogSendPreview> user([&](CDialogSendPreview& dialog) {
            title = dialog.GetTitle();
            shown = wxDynamicCast(dialog.FindWindowByName("ID_STATIC_PREVIEW"), wxStaticText)
                        ->GetLabel();
            // The box starts clear each time, even after an earlier Send without a tick.
            EXPECT_FALSE(dialog.GetDontShowAgain()->GetValue());
            dialog.GetDontShowAgain()->SetValue(row.tick);
            Press(dialog, row.button);
        });
        // Blocks while the lambda above acts as the user. Bank index 5 appears in the title as
        // "Bank 6".
        EXPECT_EQ(prompt.ConfirmSend(PreviewKind::kSend, 5, text), row.sends);
        EXPECT_EQ(title, "Send Bank to Bank 6");
        EXPECT_EQ(shown, text);
    }
    // The default passed is true, so false can only come from a stored value.
    EXPECT_FALSE(config->ReadBool(CSendPreviewPrompt::kShowKey, true));
    // No dialog any more: the Send goes ahead at once.
    {
        // The hook is given no dialog to expect, and ConfirmSend must return true without a user
        // to answer it.
        BevraTest::CTestModalHook noDialog(__FILE__, __LINE__, "ConfirmSend");
        EXPECT_TRUE(prompt.ConfirmSend(PreviewKind::kSend, 5, text));
        noDialog.CheckUnmetExpectations();
    }
    // Done before config goes out of scope, so the global pointer never refers to a destroyed
    // object.
    wxConfigBase::Set(old);
}

TEST_F(SendPreviewDialog, ARestoreAsksAsARestore) {
    // Built but not run: the title and the label of the wxID_OK button are already set by the
    // constructor from the kind and the bank.
    CDialogSendPreview dialog(frame, PreviewKind::kRestore, 5, "Restore Bank 6 as it was");
    EXPECT_EQ(dialog.GetTitle(), "Restore Bank 6");
    EXPECT_EQ(wxDynamicCast(dialog.FindWindow(wxID_OK), wxButton)->GetLabel(), "Restore");
}

// The preview as a Send shows it, for the user guide.
TEST_F(SendPreviewDialog, Screenshot) {
    const wxString folder = BevraTest::ScreenshotFolder(MakeFolder("screenshots"));
    SendPreview preview;
    preview.change = {1, 4, 5, 6, 20};
    // Adds slots 7 to 18, twelve in a row, to give the picture a longer list.
    for (int32_t slot = 7; slot < 19; ++slot)
        preview.same.push_back(slot);
    preview.added = {30, 31};
    preview.kept = {0, 2, 3};
    BevraTest::RunEventsFor(std::chrono::milliseconds(1500));
    CDialogSendPreview dialog(frame, PreviewKind::kSend, 5, SendPreviewText(preview, 5));
    dialog.Show();
    dialog.Raise();
    // Gives the window time to appear and paint before it is grabbed.
    BevraTest::RunEventsFor(std::chrono::milliseconds(1500));
    EXPECT_TRUE(BevraTest::GrabWindow(dialog, folder + "/send-preview.png"));
    dialog.Hide();
    // And a restore's, beside it as restore-preview.png.
    CDialogSendPreview restore(frame, PreviewKind::kRestore, 5,
                               RestorePreviewText(preview, 5, "2026-12-18 01:42:51"));
    restore.Show();
    restore.Raise();
    BevraTest::RunEventsFor(std::chrono::milliseconds(1500));
    EXPECT_TRUE(BevraTest::GrabWindow(restore, folder + "/restore-preview.png"));
    restore.Hide();
}

} // namespace
