// The preview before a Send: the text, Send and Cancel in a real modal run, and
// "Don't show this again" kept in the settings.
#include <gtest/gtest.h>
#include <memory>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/fileconf.h>
#include <wx/stattext.h>

#include "bank_dialog_support.h"
#include "dialogs/dialog_send_preview.h"

namespace {

using DialogsTest::CWhenModal;
using SendPreviewDialog = DialogsTest::WithMainWindow;

void Press(wxDialog& dialog, int id) {
    wxWindow* button = dialog.FindWindow(id);
    ASSERT_NE(button, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

TEST_F(SendPreviewDialog, SendOrCancelAndDontShowAgainIsRemembered) {
    const wxString file = MakeFolder("settings") + "/test.conf";
    auto config = std::make_unique<wxFileConfig>("", "", file, "", wxCONFIG_USE_LOCAL_FILE);
    wxConfigBase* old = wxConfigBase::Set(config.get());
    CSendPreviewPrompt prompt(frame);
    const wxString text = "Send Bank to Bank 6:\nChanges: 1 slot (2)";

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
            EXPECT_FALSE(dialog.GetDontShowAgain()->GetValue());
            dialog.GetDontShowAgain()->SetValue(row.tick);
            Press(dialog, row.button);
        });
        EXPECT_EQ(prompt.ConfirmSend(5, text), row.sends);
        EXPECT_EQ(title, "Send Bank to Bank 6");
        EXPECT_EQ(shown, text);
    }
    EXPECT_FALSE(config->ReadBool(CSendPreviewPrompt::kShowKey, true));
    // No dialog any more: the Send goes ahead at once.
    wxTEST_DIALOG(EXPECT_TRUE(prompt.ConfirmSend(5, text)));
    wxConfigBase::Set(old);
}

} // namespace
