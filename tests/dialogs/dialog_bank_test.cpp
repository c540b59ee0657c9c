// The bank dialogs: how they are built, the file dialog they run, their
// buttons and Escape, each in a real modal run.
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "bank_dialog_support.h"
#include "dialogs/dialog_bank.h"
#include "tests/support/screenshot.h"

namespace {

using DialogsTest::CAnswerFileDialog;
using DialogsTest::Click;
using DialogsTest::CWhenModal;
using DialogsTest::FileDialogSeen;
using DialogsTest::PressEscape;

// Given to Setup. The tests expect it back as the first file dialog's directory, and from
// GetDirectory() while no save name has been picked.
const wxString kStartFolder = "/home/drummer/banks";
// The part before the bar is the text the user sees, the part after it the pattern that filters
// files. The save dialog and the open dialog must both use exactly this string.
const wxString kWildcard = "Bevra Program Bank (*.vx4_bank)|*.vx4_bank";

// XRCCTRL finds the child by its name in the XRC layout and casts it to the given class, so name
// must belong to a button.
wxButton* Button(wxDialog& dialog, const char* name) {
    return XRCCTRL(dialog, name, wxButton);
}
wxString FileText(wxDialog& dialog) {
    return XRCCTRL(dialog, "ID_STATIC_FILE", wxStaticText)->GetLabel();
}

// Collects what the toolkit's log receives.
class CLogCapture : public wxLog {
public:
    // Grows by one line per message. Search it with Contains rather than comparing it whole, as
    // other messages may be logged as well.
    wxString text;

protected:
    // wxLog calls this with the finished text of a message. The level is ignored, so errors and
    // warnings alike end up in text, and nothing is passed on to another target.
    void DoLogTextAtLevel(wxLogLevel, const wxString& message) override { text += message + "\n"; }
};

class BankDialogs : public DialogsTest::WithMainWindow {
protected:
    // Checks what every bank dialog has in common after construction.
    void ExpectBuilt(wxDialog& dialog, CDialogBase& base, const char* okName) {
        // The bank dialogs take no parent argument, so this checks that they attach themselves to
        // the main window.
        EXPECT_EQ(dialog.GetParent(), frame);
        // With this style, command events the dialog does not handle stop there instead of
        // travelling up to the main window's handlers.
        EXPECT_TRUE(dialog.GetExtraStyle() & wxWS_EX_BLOCK_EVENTS);
        // The Cancel button has an XRC id instead of wxID_CANCEL, which wxWidgets would look for
        // by default, so the dialog has to name it as the button Escape presses.
        EXPECT_EQ(dialog.GetEscapeId(), XRCID("ID_BUTTON_CANCEL"));

        wxComboBox* banks = base.GetBankList();
        // The checks below dereference the list, hence ASSERT. It leaves only this helper; the
        // calling test carries on.
        ASSERT_NE(banks, nullptr);
        ASSERT_EQ(banks->GetCount(), 8u);
        // Labels count from 1 and selections from 0, so index 0 is "Bank 1" and index 7 is "Bank
        // 8".
        for (unsigned i = 0; i < 8; ++i)
            EXPECT_EQ(banks->GetString(i), wxString::Format("Bank %u", i + 1));
        EXPECT_EQ(banks->GetSelection(), 0);

        EXPECT_NE(Button(dialog, okName), nullptr);

        // Opens at the sizer's minimum size, which is also its smallest.
        const wxSize minimum = dialog.GetSizer()->GetMinSize();
        EXPECT_EQ(dialog.GetMinClientSize(), minimum);
        EXPECT_EQ(dialog.GetClientSize(), minimum);

        // Centred over the main window.
        const wxPoint centre = dialog.GetRect().GetPosition() + dialog.GetSize() / 2;
        const wxPoint frameCentre = frame->GetRect().GetPosition() + frame->GetSize() / 2;
        // Whole-number halves lose a pixel on odd sizes (301 / 2 gives 150), so the centres may
        // differ slightly without the dialog being misplaced.
        EXPECT_LE(std::abs(centre.x - frameCentre.x), 2);
        EXPECT_LE(std::abs(centre.y - frameCentre.y), 2);
        // Neither Setup nor SetFile has been called yet, so the dialog must not start with a path
        // of its own.
        EXPECT_TRUE(base.GetFile().empty());
        EXPECT_TRUE(base.GetDirectory().empty());
    }
};

TEST_F(BankDialogs, EachIsBuiltOverTheMainWindowSendDisabledUntilAFileIsChosen) {
    // Get Bank goes with the UPLOAD button and can start at once, because its file is asked for
    // after the click. Send Bank goes with DOWNLOAD and needs a file first.
    const struct {
        const char* title;
        const char* okName;
        bool okEnabled;
        const char* fileText; // null: the dialog shows no file
    } cases[] = {
        {"Get Bank from Drum", "ID_BUTTON_UPLOAD", true, nullptr},
        {"Send Bank to Drum", "ID_BUTTON_DOWNLOAD", false, "No file selected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // One of the two is filled in each round. Declared inside the loop, the dialog is
        // destroyed before the next one is built.
        std::unique_ptr<CDialogBankUpload> upload;
        std::unique_ptr<CDialogBankDownload> download;
        if (c.fileText == nullptr)
            upload = std::make_unique<CDialogBankUpload>();
        else
            download = std::make_unique<CDialogBankDownload>();
        // Two views of the same object: the window checks go through wxDialog, while the bank list
        // and the chosen file are reached through CDialogBase. The cast gives both branches of the
        // conditional one common type.
        wxDialog& dialog = upload ? static_cast<wxDialog&>(*upload) : *download;
        CDialogBase& base = upload ? static_cast<CDialogBase&>(*upload) : *download;
        EXPECT_EQ(dialog.GetTitle(), c.title);
        ExpectBuilt(dialog, base, c.okName);
        EXPECT_EQ(Button(dialog, c.okName)->IsEnabled(), c.okEnabled);
        // The Get dialog has no file label, so looking it up there would give nothing to read.
        if (c.fileText != nullptr) {
            EXPECT_EQ(FileText(dialog), c.fileText);
        }
    }
}

TEST_F(BankDialogs, SaveDialogProposesTheChosenBankInTheStartFolder) {
    CDialogBankUpload dialog;
    dialog.Setup(kStartFolder);
    // Index 4 is the fifth bank, which is where the proposed name "Bank 5" comes from.
    dialog.GetBankList()->SetSelection(4);
    // Filled in while the file dialog is being answered and read after ShowModal, so it has to
    // outlive the modal run.
    FileDialogSeen seen;
    const wxString stick = MakeFolder("stick");
    const wxString chosen = stick + "/Bank 5.vx4_bank";
    // ShowModal blocks until the dialog ends, so the user's actions must be set up before it is
    // called.
    CWhenModal<CDialogBankUpload> user([&](CDialogBankUpload& shown) {
        // wxTEST_DIALOG runs the click and answers the modal dialogs it opens, in the order
        // listed. An expected dialog that does not appear fails the test.
        wxTEST_DIALOG(Click(shown, "ID_BUTTON_UPLOAD"), CAnswerFileDialog(seen, chosen));
    });
    // Choosing a file is enough to end the dialog with 0; no second click is needed. The cancelled
    // runs in the other tests end with 1.
    EXPECT_EQ(dialog.ShowModal(), 0);

    EXPECT_EQ(seen.message, "Save file as...");
    EXPECT_EQ(seen.directory, kStartFolder);
    // The proposal carries no extension; one is added after the file dialog if the user leaves it
    // out.
    EXPECT_EQ(seen.filename, "Bank 5");
    EXPECT_EQ(seen.wildcard, kWildcard);
    // Masking first means other style bits may be set without failing the check, while all three
    // of these must be there.
    EXPECT_EQ(seen.style & (wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_CHANGE_DIR),
              wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_CHANGE_DIR);
    EXPECT_EQ(dialog.GetFile(), chosen);
    // The directory now follows the saved file and is no longer the start folder, so a later
    // dialog can begin there.
    EXPECT_EQ(dialog.GetDirectory(), stick);
}

TEST_F(BankDialogs, SavedNameWithoutExtensionGetsTheBankArchiveOne) {
    const wxString stick = MakeFolder("stick");
    // An extension is added only where there is none. "Live.set" already has one, "set", so it
    // stays as typed, and a name ending in the right extension does not get it twice.
    const struct {
        const char* typed;
        const char* saved;
    } cases[] = {
        {"Live set", "Live set.vx4_bank"},
        {"Live set.vx4_bank", "Live set.vx4_bank"},
        {"Live.set", "Live.set"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // A new dialog for each name, so that no file or directory from the previous round can
        // satisfy the checks.
        CDialogBankUpload dialog;
        dialog.Setup(kStartFolder);
        FileDialogSeen seen;
        CWhenModal<CDialogBankUpload> user([&](CDialogBankUpload& shown) {
            wxTEST_DIALOG(Click(shown, "ID_BUTTON_UPLOAD"),
                          CAnswerFileDialog(seen, stick + "/" + c.typed));
        });
        EXPECT_EQ(dialog.ShowModal(), 0);
        EXPECT_EQ(dialog.GetFile(), stick + "/" + c.saved);
        EXPECT_EQ(dialog.GetDirectory(), stick);
    }
}

// The extension added after the file dialog makes a name that dialog never
// asked about: an existing file of that name is replaced only when the user says so.
TEST_F(BankDialogs, AddedExtensionAsksBeforeReplacingAnExistingFile) {
    const wxString stick = MakeFolder("stick");
    const wxString existing = stick + "/Live set.vx4_bank";
    // The temporary stream is closed at the end of this statement, so the file is on disk before a
    // dialog looks for it.
    std::ofstream(existing.utf8_string()) << "older bank";
    // Yes accepts the completed name and ends with 0. No brings the file dialog back; cancelling
    // that one ends the bank dialog with 1 and no file.
    const struct {
        const char* name;
        int answer;
        int dialogResult;
        bool chosen;
    } cases[] = {
        {"replace", wxID_YES, 0, true},
        {"keep, then cancel", wxID_NO, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDialogBankUpload dialog;
        dialog.Setup(kStartFolder);
        FileDialogSeen first;
        FileDialogSeen again;
        CWhenModal<CDialogBankUpload> user([&](CDialogBankUpload& shown) {
            // The two answers lead to different numbers of dialogs, and wxTEST_DIALOG takes its
            // expectations as a fixed list, so each path is written out.
            if (c.answer == wxID_YES) {
                wxTEST_DIALOG(Click(shown, "ID_BUTTON_UPLOAD"),
                              CAnswerFileDialog(first, stick + "/Live set"),
                              wxExpectModal<wxMessageDialog>(wxID_YES));
            } else {
                // Three dialogs in a row: the name without extension, the question about
                // replacing, then the file dialog again, where the empty answer means cancel.
                wxTEST_DIALOG(
                    Click(shown, "ID_BUTTON_UPLOAD"), CAnswerFileDialog(first, stick + "/Live set"),
                    wxExpectModal<wxMessageDialog>(wxID_NO), CAnswerFileDialog(again, ""));
            }
        });
        EXPECT_EQ(dialog.ShowModal(), c.dialogResult);
        EXPECT_EQ(dialog.GetFile(), c.chosen ? existing : wxString());
        if (!c.chosen) {
            // The second file dialog starts from what the user had just entered, in the same
            // folder, and shows the name with the extension already added.
            EXPECT_EQ(again.directory, stick);
            EXPECT_EQ(again.filename, "Live set.vx4_bank");
        }
    }
}

TEST_F(BankDialogs, CancelledSaveDialogEndsTheUploadDialogAsCancelled) {
    CDialogBankUpload dialog;
    dialog.Setup(kStartFolder);
    FileDialogSeen seen;
    CWhenModal<CDialogBankUpload> user([&](CDialogBankUpload& shown) {
        wxTEST_DIALOG(Click(shown, "ID_BUTTON_UPLOAD"), CAnswerFileDialog(seen, ""));
    });
    EXPECT_EQ(dialog.ShowModal(), 1);
    // No bank was selected here, so the proposal comes from the initial selection, index 0.
    EXPECT_EQ(seen.filename, "Bank 1");
    EXPECT_TRUE(dialog.GetFile().empty());
    // Cancelling leaves the directory as Setup gave it.
    EXPECT_EQ(dialog.GetDirectory(), kStartFolder);
}

TEST_F(BankDialogs, PreselectedFileIsShownAndSentFromTheStartFolder) {
    CDialogBankDownload dialog;
    dialog.Setup(kStartFolder);
    const wxString dropped = "/tmp/dropped/Live set.vx4_bank";
    // Sets the file without touching the directory: it lies in /tmp/dropped, yet GetDirectory()
    // still returns the start folder at the end.
    dialog.SetFile(dropped);
    wxString shownText;
    bool sendEnabled = false;
    CWhenModal<CDialogBankDownload> user([&](CDialogBankDownload& shown) {
        // Read before the click, since the click ends the dialog. The label shows the file name
        // without its folder, while GetFile() keeps the full path.
        shownText = FileText(shown);
        sendEnabled = Button(shown, "ID_BUTTON_DOWNLOAD")->IsEnabled();
        Click(shown, "ID_BUTTON_DOWNLOAD");
    });
    EXPECT_EQ(dialog.ShowModal(), 0);
    EXPECT_EQ(shownText, "Live set.vx4_bank");
    EXPECT_TRUE(sendEnabled);
    EXPECT_EQ(dialog.GetFile(), dropped);
    EXPECT_EQ(dialog.GetDirectory(), kStartFolder);
}

TEST_F(BankDialogs, CancellingASecondFileDialogLeavesNoFileChosen) {
    CDialogBankDownload dialog;
    dialog.Setup(kStartFolder);
    FileDialogSeen first;
    FileDialogSeen second;
    const wxString banks = MakeFolder("banks");
    const wxString picked = MakeFile(banks + "/Rock.vx4_bank");
    wxString textAfterPick;
    bool enabledAfterPick = false;
    CWhenModal<CDialogBankDownload> user([&](CDialogBankDownload& shown) {
        // Unlike the upload button, selecting a file does not end the dialog, so its label and
        // button can be checked between the two picks.
        wxTEST_DIALOG(Click(shown, "ID_BUTTON_SELECT_FILE"), CAnswerFileDialog(first, picked));
        textAfterPick = FileText(shown);
        enabledAfterPick = Button(shown, "ID_BUTTON_DOWNLOAD")->IsEnabled();
        // Cancelling does not fall back to the earlier pick: Rock.vx4_bank is dropped, the label
        // returns to its first text and sending is disabled again.
        wxTEST_DIALOG(Click(shown, "ID_BUTTON_SELECT_FILE"), CAnswerFileDialog(second, ""));
        EXPECT_FALSE(Button(shown, "ID_BUTTON_DOWNLOAD")->IsEnabled());
        EXPECT_EQ(FileText(shown), "No file selected");
        Click(shown, "ID_BUTTON_CANCEL");
    });
    EXPECT_EQ(dialog.ShowModal(), 1);

    EXPECT_EQ(first.message, "Please select a bank file to send");
    EXPECT_EQ(first.directory, kStartFolder);
    EXPECT_EQ(first.filename, "");
    EXPECT_EQ(first.wildcard, kWildcard);
    EXPECT_EQ(first.style & (wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR),
              wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR);
    EXPECT_FALSE(first.style & wxFD_SAVE);
    EXPECT_EQ(textAfterPick, "Rock.vx4_bank");
    EXPECT_TRUE(enabledAfterPick);
    // The second file dialog starts where the first one's file was.
    EXPECT_EQ(second.directory, banks);
    EXPECT_TRUE(dialog.GetFile().empty());
}

TEST_F(BankDialogs, EscapeCancelAndTheCloseBoxEndEitherDialogWithOne) {
    enum class Way { escape, cancel, closeBox };
    const struct {
        const char* what;
        bool upload;
        Way way;
    } cases[] = {
        {"upload, Escape", true, Way::escape},      {"upload, Cancel", true, Way::cancel},
        {"upload, close box", true, Way::closeBox}, {"download, Escape", false, Way::escape},
        {"download, Cancel", false, Way::cancel},   {"download, close box", false, Way::closeBox},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes a plain wxDialog so that one set of actions serves both dialogs. It refers to c,
        // so it must be used within the same round of the loop.
        auto answer = [&c](wxDialog& shown) {
            switch (c.way) {
            case Way::escape:
                PressEscape(shown);
                break;
            case Way::cancel:
                Click(shown, "ID_BUTTON_CANCEL");
                break;
            case Way::closeBox:
                // The title bar's close box asks the dialog to close.
                shown.Close();
                break;
            }
        };
        if (c.upload) {
            CDialogBankUpload dialog;
            CWhenModal<wxDialog> user(answer);
            EXPECT_EQ(dialog.ShowModal(), 1);
        } else {
            CDialogBankDownload dialog;
            // With a file set the dialog could send, so this shows that leaving it still counts as
            // cancelled.
            dialog.SetFile("/tmp/x.vx4_bank");
            CWhenModal<wxDialog> user(answer);
            EXPECT_EQ(dialog.ShowModal(), 1);
        }
    }
}

TEST_F(BankDialogs, MissingLayoutIsLoggedAndLeavesAnEmptyDialog) {
    // Set hands back the previous resource object, which is kept for the end. The new one has no
    // layouts loaded, so building a dialog from it must fail.
    wxXmlResource* installed = wxXmlResource::Set(new wxXmlResource());
    auto* log = new CLogCapture();
    // Must be active before the first dialog is built, because the message is logged during
    // construction or the calls right after it. The previous target is returned, not deleted.
    wxLog* previousLog = wxLog::SetActiveTarget(log);
    {
        // The inner block destroys both dialogs before the log and the resources are put back.
        CDialogBankDownload dialog;
        dialog.Setup(kStartFolder);
        dialog.SetFile("/tmp/a.vx4_bank");
        // Without a layout there are no controls, so the list is null. Setup and SetFile must cope
        // with that, and the file is still remembered.
        EXPECT_EQ(dialog.GetBankList(), nullptr);
        EXPECT_EQ(dialog.GetFile(), "/tmp/a.vx4_bank");
        CDialogBankUpload upload;
        EXPECT_EQ(upload.GetBankList(), nullptr);
    }
    EXPECT_TRUE(log->text.Contains("Missing wxXmlResource::Get()->Load() in OnInit()?"))
        << log->text;
    // The old target goes back first, so no later message can reach the deleted one. The text has
    // been read by then.
    wxLog::SetActiveTarget(previousLog);
    delete log;
    // Set returns the empty resource object it replaces. That one is deleted, and the installed
    // one is in use again.
    delete wxXmlResource::Set(installed);
}

// Shows each dialog over the main window and saves a picture of it:
// BEVRA_SCREENSHOT_DIR=<folder> (scripts/screenshot.sh).
TEST_F(BankDialogs, Screenshot) {
    const wxString folder = BevraTest::ScreenshotFolder(MakeFolder("screenshots"));
    // Shown without a modal run, so that this code keeps control. The events run for 1.5 seconds
    // to let the window appear and paint before it is grabbed.
    auto capture = [&folder](wxDialog& dialog, const wxString& file) {
        dialog.Show();
        dialog.Raise();
        BevraTest::RunEventsFor(std::chrono::milliseconds(1500));
        EXPECT_TRUE(BevraTest::GrabWindow(dialog, folder + "/" + file));
        dialog.Hide();
    };
    // The main window settles first under the window manager.
    BevraTest::RunEventsFor(std::chrono::milliseconds(1500));
    {
        CDialogBankUpload upload;
        // Index 2 puts "Bank 3" in the picture.
        upload.GetBankList()->SetSelection(2);
        capture(upload, "bank-upload.png");
    }
    {
        CDialogBankDownload download;
        // Only "Live set.vx4_bank" is visible in the picture, because the label leaves out the
        // folder.
        download.SetFile("/home/drummer/banks/Live set.vx4_bank");
        capture(download, "bank-download.png");
    }
}

} // namespace
