// The bank prompt through the bank dialogs: what a dialog starts from, what a
// confirmed run hands back and keeps, and that a cancelled run changes nothing.
#include <gtest/gtest.h>
#include <memory>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/stattext.h>

#include "bank_dialog_support.h"
#include "dialogs/bank_dialog_prompt.h"
#include "dialogs/dialog_bank.h"

namespace {

using DialogsTest::CAnswerFileDialog;
using DialogsTest::Click;
using DialogsTest::CWhenModal;
using DialogsTest::FileDialogSeen;
using DialogsTest::PressEscape;

} // namespace

// Found by lookup from inside GoogleTest, so beside BankChoice.
static bool operator==(const BankChoice& a, const BankChoice& b) {
    // keepCopy is left out, so a test that compares whole choices does not check it.
    return a.file == b.file && a.bank == b.bank;
}

// GoogleTest picks this up by argument-dependent lookup and shows file and bank when a comparison
// fails.
void PrintTo(const BankChoice& choice, std::ostream* out) {
    *out << "{" << choice.file.utf8_str() << ", " << choice.bank << "}";
}

namespace {

using BankPrompt = DialogsTest::WithMainWindow;

TEST_F(BankPrompt, GetBankStartsFromWhatIsKeptAndKeepsWhatWasConfirmed) {
    CBankDialogPrompt prompt("/home/drummer/banks", 3);
    int shownBank = -1;
    FileDialogSeen seen;
    const wxString stick = MakeFolder("stick");
    // Set up before the call below because AskGetBank blocks in the dialog's modal loop; the timer
    // in CWhenModal acts from inside that loop.
    CWhenModal<CDialogBankUpload> user([&](CDialogBankUpload& shown) {
        shownBank = shown.GetBankList()->GetSelection();
        shown.GetBankList()->SetSelection(6);
        wxTEST_DIALOG(Click(shown, "ID_BUTTON_UPLOAD"),
                      CAnswerFileDialog(seen, stick + "/Bank 7.vx4_bank"));
    });
    EXPECT_EQ(prompt.AskGetBank(), (BankChoice{stick + "/Bank 7.vx4_bank", 6}));
    EXPECT_EQ(shownBank, 3);
    EXPECT_EQ(seen.directory, "/home/drummer/banks");
    // The list counts from 0 and the proposed name from 1: selection 6 gives Bank 7. The name
    // follows the bank chosen in the dialog, not the 3 the prompt started with.
    EXPECT_EQ(seen.filename, "Bank 7");
    EXPECT_EQ(prompt.GetFolder(), stick) << "where the next dialog of either kind starts";
    EXPECT_EQ(prompt.GetBank(), 6);
}

TEST_F(BankPrompt, SendBankPreselectsTheFileAndKeepsTheFolder) {
    CBankDialogPrompt prompt("/home/drummer/banks", 2);
    wxString shownText;
    bool sendEnabled = false;
    CWhenModal<CDialogBankDownload> user([&](CDialogBankDownload& shown) {
        shownText = XRCCTRL(shown, "ID_STATIC_FILE", wxStaticText)->GetLabel();
        sendEnabled = XRCCTRL(shown, "ID_BUTTON_DOWNLOAD", wxButton)->IsEnabled();
        EXPECT_EQ(shown.GetBankList()->GetSelection(), 2);
        shown.GetBankList()->SetSelection(7);
        Click(shown, "ID_BUTTON_DOWNLOAD");
    });
    EXPECT_EQ(prompt.AskSendBank("/tmp/dropped/Live.vx4_bank"),
              (BankChoice{"/tmp/dropped/Live.vx4_bank", 7}));
    EXPECT_EQ(shownText, "Live.vx4_bank");
    EXPECT_TRUE(sendEnabled);
    // The file was handed in, not picked in a file dialog, so its folder /tmp/dropped is not kept,
    // while the bank is.
    EXPECT_EQ(prompt.GetFolder(), "/home/drummer/banks");
    EXPECT_EQ(prompt.GetBank(), 7);
}

TEST_F(BankPrompt, KeepACopyFirstIsOnByDefaultAndRemembered) {
    // A settings store of its own, empty at first.
    const wxString file = MakeFolder("settings") + "/test.conf";
    // config keeps ownership and is only installed as the global store. The former store is put
    // back at the end, before config is destroyed, or the global pointer would dangle.
    auto config = std::make_unique<wxFileConfig>("", "", file, "", wxCONFIG_USE_LOCAL_FILE);
    wxConfigBase* old = wxConfigBase::Set(config.get());
    CBankDialogPrompt prompt("/home/drummer/banks", 2);
    // One complete run: shownChecked reports the box as the dialog opened, the return value what
    // the confirmed choice says. A missing choice also returns false, which the EXPECT_TRUE tells
    // apart.
    const auto send = [&prompt](bool untick, bool& shownChecked) {
        CWhenModal<CDialogBankDownload> user([&](CDialogBankDownload& shown) {
            auto* box = XRCCTRL(shown, "ID_CHECKBOX_KEEP_COPY", wxCheckBox);
            shownChecked = box->GetValue();
            if (untick)
                box->SetValue(false);
            Click(shown, "ID_BUTTON_DOWNLOAD");
        });
        const std::optional<BankChoice> choice = prompt.AskSendBank("/tmp/Live.vx4_bank");
        EXPECT_TRUE(choice);
        return choice && choice->keepCopy;
    };
    bool shown = false;
    // Three runs in a row: the box opens ticked and is left so, opens ticked and is unticked, then
    // opens unticked and is not touched.
    EXPECT_TRUE(send(false, shown));
    EXPECT_TRUE(shown);
    EXPECT_FALSE(send(true, shown));
    EXPECT_TRUE(shown);
    EXPECT_FALSE(send(false, shown));
    EXPECT_FALSE(shown) << "the next dialog starts as the last one was left";
    // The default passed here is true, so false can only come from a value that was stored.
    EXPECT_FALSE(config->ReadBool(CBankDialogPrompt::kKeepCopyKey, true));
    wxConfigBase::Set(old);
}

TEST_F(BankPrompt, SendBankWithoutAFileOpensWithSendDisabled) {
    CBankDialogPrompt prompt("/home/drummer/banks");
    FileDialogSeen seen;
    const wxString banks = MakeFolder("banks");
    const wxString jazz = MakeFile(banks + "/Jazz.vx4_bank");
    CWhenModal<CDialogBankDownload> user([&](CDialogBankDownload& shown) {
        EXPECT_FALSE(XRCCTRL(shown, "ID_BUTTON_DOWNLOAD", wxButton)->IsEnabled());
        wxTEST_DIALOG(Click(shown, "ID_BUTTON_SELECT_FILE"), CAnswerFileDialog(seen, jazz));
        Click(shown, "ID_BUTTON_DOWNLOAD");
    });
    // No bank was given to the constructor and none is selected in the dialog, so the choice has
    // bank 0.
    EXPECT_EQ(prompt.AskSendBank(""), (BankChoice{jazz, 0}));
    EXPECT_EQ(seen.directory, "/home/drummer/banks");
    // Unlike a file handed in, one picked in the file dialog moves the kept folder to its own.
    EXPECT_EQ(prompt.GetFolder(), banks);
}

TEST_F(BankPrompt, CancelledDialogsChangeNothing) {
    CBankDialogPrompt prompt("/home/drummer/banks", 5);
    const struct {
        const char* what;
        bool send;
        std::function<void(wxDialog&)> user;
    } cases[] = {
        {"Get Bank, Escape", false, [](wxDialog& shown) { PressEscape(shown); }},
        {"Get Bank, save dialog cancelled", false,
         [](wxDialog& shown) {
             FileDialogSeen seen;
             // Differs from the kept 5, so a selection taken over despite the cancel would show.
             static_cast<CDialogBankUpload&>(shown).GetBankList()->SetSelection(1);
             // The empty path cancels the file dialog. Nothing else here closes the bank dialog,
             // so it has to end by itself, or CWhenModal ends it as stuck after 500 ticks of 20
             // ms.
             wxTEST_DIALOG(Click(shown, "ID_BUTTON_UPLOAD"), CAnswerFileDialog(seen, ""));
         }},
        {"Send Bank, Cancel", true,
         [](wxDialog& shown) {
             static_cast<CDialogBankDownload&>(shown).GetBankList()->SetSelection(1);
             Click(shown, "ID_BUTTON_CANCEL");
         }},
        {"Send Bank, Escape", true, [](wxDialog& shown) { PressEscape(shown); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CWhenModal<wxDialog> user(c.user);
        EXPECT_FALSE(c.send ? prompt.AskSendBank("/tmp/dropped/Live.vx4_bank")
                            : prompt.AskGetBank());
        EXPECT_EQ(prompt.GetFolder(), "/home/drummer/banks");
        EXPECT_EQ(prompt.GetBank(), 5);
    }
}

TEST_F(BankPrompt, WithoutTheLayoutNothingIsAskedAndNothingChanges) {
    // An empty resource set replaces the installed one, so neither bank dialog finds its layout.
    wxXmlResource* installed = wxXmlResource::Set(new wxXmlResource());
    wxLogNull expectedErrors;
    CBankDialogPrompt prompt("/home/drummer/banks", 4);
    {
        BevraTest::CTestModalHook noDialog(__FILE__, __LINE__, "no layout");
        EXPECT_FALSE(prompt.AskGetBank());
        EXPECT_FALSE(prompt.AskSendBank("/tmp/Live.vx4_bank"));
    }
    EXPECT_EQ(prompt.GetFolder(), "/home/drummer/banks");
    EXPECT_EQ(prompt.GetBank(), 4);
    // Set returns the one it replaces, so this puts the installed layout back for later tests and
    // deletes the empty one.
    delete wxXmlResource::Set(installed);
}

} // namespace
