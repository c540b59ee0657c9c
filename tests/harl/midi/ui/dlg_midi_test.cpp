/*
 * Drives the MIDI setup dialog, and the SetupStream call around it, over a fake service whose
 * device names each test picks. Names go in through SetSettings or a temporary config, are turned
 * into selected list rows when data is transferred to the window, and come back as list texts on
 * OK. Row 0 of both lists is the disabled entry, so a device's row is its service index plus one.
 * Tests either show the dialog and run events, or answer a modal one through wxTEST_DIALOG.
 */
#include "harl/midi/fake_service.h"
#include "harl/midi/ui/dlg_midi.h"
#include "harl/midi/ui/setup_stream.h"
#include "harl/port/midi_settings.h"
#include "tests/support/midi_test_support.h"
#include "tests/support/modal_dialog.h"
#include "tests/support/wait_for.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <wx/button.h>
#include <wx/fileconf.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/testing.h>

using Harl::MIDI::CDlgMIDI;
using Harl::MIDI::CFakeService;
using Harl::MIDI::CListBoxValidator;
using Harl::Port::CMIDISettings;
using Harl::Port::SetupStream;
using MIDITest::CScopedService;
using MIDITest::CTempConfig;

namespace {

// Runs an action on the setup dialog in place of the user.
using CExpectSetup = BevraTest::CAnswerDialog<CDlgMIDI>;

wxListBox* InputList(wxDialog& dialog) {
    return BevraTest::InputList(&dialog);
}
wxListBox* OutputList(wxDialog& dialog) {
    return BevraTest::OutputList(&dialog);
}

// Copies the texts in row order, so that a single comparison covers count, order and spelling.
std::vector<wxString> Items(wxListBox* list) {
    std::vector<wxString> items;
    for (unsigned index = 0; index < list->GetCount(); ++index)
        items.push_back(list->GetString(index));
    return items;
}

// What the toolkit's OK button does: validate, transfer, end with OK.
void PressOK(wxDialog& dialog) {
    wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
    click.SetEventObject(dialog.FindWindow(wxID_OK));
    // ProcessEvent works synchronously, so the caller can check the dialog as soon as this
    // returns. As a command event the click travels up from the button to the dialog when the
    // button itself does not handle it.
    dialog.FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(click);
}

// Two devices on each side with different names, so that swapped lists or a wrong index show up,
// and so that no device is the only one of its side.
class DlgMIDI : public ::testing::Test {
protected:
    DlgMIDI() : service({"Drum In", "Pad In"}, {"Drum Out", "Pad Out"}), scope(service) {}

    // Declared before the scope because members are built in this order and destroyed in reverse:
    // the scope is made from a finished service and is gone before the service is.
    CFakeService service;
    CScopedService scope;
};

TEST_F(DlgMIDI, IsBuiltAsLaidOut) {
    CDlgMIDI dialog(nullptr);
    EXPECT_EQ(dialog.GetId(), CDlgMIDI::ID_DIALOG);
    EXPECT_EQ(dialog.GetTitle(), "MIDI Interfaces");
    EXPECT_EQ(dialog.GetSize(), wxSize(400, 200));
    EXPECT_EQ(dialog.GetName(), "dialog");
    EXPECT_STREQ(dialog.GetClassInfo()->GetClassName(), L"CDlgMIDI");
    EXPECT_TRUE(dialog.HasExtraStyle(wxWS_EX_BLOCK_EVENTS));
    for (long flag : {wxCAPTION, wxSYSTEM_MENU, wxCLOSE_BOX, wxRESIZE_BORDER})
        EXPECT_TRUE(dialog.HasFlag(flag)) << flag;

    // The checks below dereference both lists, so a missing one has to end the test here.
    ASSERT_NE(InputList(dialog), nullptr);
    ASSERT_NE(OutputList(dialog), nullptr);
    EXPECT_FALSE(InputList(dialog)->HasMultipleSelection());
    EXPECT_EQ(Items(InputList(dialog)), (std::vector<wxString>{"<Disabled>", "Drum In", "Pad In"}));
    EXPECT_EQ(Items(OutputList(dialog)),
              (std::vector<wxString>{"<Disabled>", "Drum Out", "Pad Out"}));
    auto* ok = dynamic_cast<wxButton*>(dialog.FindWindow(wxID_OK));
    auto* cancel = dynamic_cast<wxButton*>(dialog.FindWindow(wxID_CANCEL));
    ASSERT_TRUE(ok && cancel);
    EXPECT_EQ(ok->GetLabel(), "OK");
    EXPECT_EQ(cancel->GetLabel(), "Cancel");
    EXPECT_EQ(dialog.GetDefaultItem(), ok);
    // Hints show only when needed (tested below).
    std::vector<wxString> texts;
    // Children are listed in the order they were created, so the comparison after the loop also
    // fixes that the input label comes before the output label.
    for (wxWindow* child : dialog.GetChildren()) {
        auto* text = dynamic_cast<wxStaticText*>(child);
        if (text != nullptr && text->IsShown()) {
            texts.push_back(text->GetLabel());
            EXPECT_EQ(text->GetId(), wxID_STATIC);
        }
    }
    EXPECT_EQ(texts, (std::vector<wxString>{"MIDI in", "MIDI out"}));
    EXPECT_TRUE(dynamic_cast<CListBoxValidator*>(InputList(dialog)->GetValidator()));
    EXPECT_TRUE(dynamic_cast<CListBoxValidator*>(OutputList(dialog)->GetValidator()));

    // The dialog is not shown in this test, so the sizer has to be run by hand before positions
    // mean anything.
    dialog.Layout();
    EXPECT_LT(InputList(dialog)->GetPosition().x, OutputList(dialog)->GetPosition().x);
    EXPECT_LT(InputList(dialog)->GetPosition().y, ok->GetPosition().y);
    EXPECT_LT(ok->GetPosition().x, cancel->GetPosition().x);
}

TEST_F(DlgMIDI, PreselectsTheStoredChoice) {
    struct Row {
        const char* description;
        const char* inName;
        const char* outName;
        int input;
        int output;
    };
    // Expected rows count the disabled entry: "Pad In" is service input 1 and therefore row 2. The
    // input is looked up before the output. With "Drum In" and "Gone" row 1 is already selected
    // when the output is not found, whereas "Gone" as input leaves even the known "Pad Out"
    // unselected.
    const Row rows[] = {
        {"first start: nothing, even with a known output", "<no name>", "Drum Out", wxNOT_FOUND,
         wxNOT_FOUND},
        {"both known", "Pad In", "Drum Out", 2, 1},
        {"output unknown: only the input", "Drum In", "Gone", 1, wxNOT_FOUND},
        {"input unknown stops the transfer", "Gone", "Pad Out", wxNOT_FOUND, wxNOT_FOUND},
        {"letter case ignored", "drum in", "PAD OUT", 1, 2},
        {"disabled entries", "<Disabled>", "<disabled>", 0, 0},
        {"empty names", "", "", wxNOT_FOUND, wxNOT_FOUND},
    };
    for (const Row& row : rows) {
        // A new dialog for each row, so that a selection left from the row before cannot pass for
        // a transferred one.
        CDlgMIDI dialog(nullptr);
        CMIDISettings settings;
        settings.inName = row.inName;
        settings.outName = row.outName;
        // Has to come before Show, because wxWidgets initialises a dialog when it is shown, and
        // that is when the names are transferred into the lists.
        dialog.SetSettings(settings);
        dialog.Show();
        // Focus and mapping take their events.
        BevraTest::RunEventsFor(std::chrono::milliseconds(100));
        EXPECT_EQ(InputList(dialog)->GetSelection(), row.input) << row.description;
        EXPECT_EQ(OutputList(dialog)->GetSelection(), row.output) << row.description;
        dialog.Hide();
    }
}

TEST_F(DlgMIDI, OKWithoutBothSelectionsStaysOpen) {
    CDlgMIDI dialog(nullptr);
    CMIDISettings settings;
    settings.inName = "Drum In";
    settings.outName = "Gone";
    // Not visible in either list. It is set to something other than the default of 8 to show, at
    // the end, that the dialog carries it through unchanged.
    settings.bufferCount = 3;
    dialog.SetSettings(settings);
    dialog.Show();
    BevraTest::RunEventsFor(std::chrono::milliseconds(100));
    // Without this precondition the first OK could close the dialog, and the refusal below would
    // not be tested.
    ASSERT_EQ(OutputList(dialog)->GetSelection(), wxNOT_FOUND);

    PressOK(dialog);
    EXPECT_TRUE(dialog.IsShown());
    // The refused OK leaves the dialog's working settings readable. The output went in as "Gone"
    // but comes back empty, so GetSettings does not simply return what SetSettings was given.
    CMIDISettings working;
    dialog.GetSettings(working);
    EXPECT_EQ(working.inName, "Drum In");
    EXPECT_EQ(working.outName, "");

    // The disabled entry is a choice like the others: selecting row 0 satisfies the validation and
    // gives the text "<Disabled>".
    OutputList(dialog)->SetSelection(0);
    PressOK(dialog);
    EXPECT_FALSE(dialog.IsShown());
    dialog.GetSettings(working);
    EXPECT_EQ(working.inName, "Drum In");
    EXPECT_EQ(working.outName, "<Disabled>");
    EXPECT_EQ(working.bufferCount, 3);
}

TEST_F(DlgMIDI, SetupStreamStoresTheListTextsAfterOK) {
    CTempConfig temp{"midi-dialog"};
    CMIDISettings stored;
    // Spelled in lower case so that the test can tell the two apart: the lookup ignores case, and
    // what is stored after OK is the list's own text, "Drum In".
    stored.inName = "drum in";
    stored.outName = "Pad Out";
    stored.bufferCount = 4;
    stored.bufferSize = 1024;
    stored.Save();

    MIDITest::CEventCollector target;
    std::unique_ptr<Harl::MIDI::CStream> owned;
    // The action stands in for the user while SetupStream waits in its modal dialog. The stored
    // "drum in" and "Pad Out" become rows 1 and 2; the output is then changed to row 0.
    wxTEST_DIALOG(owned = SetupStream(&target, -1), CExpectSetup([](CDlgMIDI& dialog) {
                      // What the toolkit does when the dialog opens.
                      dialog.TransferDataToWindow();
                      EXPECT_EQ(InputList(dialog)->GetSelection(), 1);
                      EXPECT_EQ(OutputList(dialog)->GetSelection(), 2);
                      OutputList(dialog)->SetSelection(0);
                      // A refused validation or transfer answers with wxID_NONE, so that it is not
                      // mistaken for an accepted choice.
                      return dialog.Validate() && dialog.TransferDataFromWindow() ? wxID_OK
                                                                                  : wxID_NONE;
                  }));
    ASSERT_TRUE(owned);
    EXPECT_TRUE(owned->IsInputOpen());
    // A disabled side stays closed, but the stream object is still returned with the other side
    // open.
    EXPECT_FALSE(owned->IsOutputOpen());
    // The service counts from 0 without the disabled entry, so list row 1 is device 0.
    EXPECT_EQ(service.GetOpenedInput(), 0);
    CMIDISettings loaded;
    loaded.Load();
    EXPECT_EQ(loaded.inName, "Drum In");
    EXPECT_EQ(loaded.outName, "<Disabled>");
    EXPECT_EQ(loaded.bufferCount, 4);
    EXPECT_EQ(loaded.bufferSize, 1024);
}

TEST_F(DlgMIDI, SetupStreamCancelStoresNothing) {
    CTempConfig temp{"midi-dialog"};
    CMIDISettings stored;
    stored.inName = "Drum In";
    stored.outName = "Drum Out";
    stored.Save();
    temp.config->Flush();

    MIDITest::CEventCollector target;
    // Starts out non-null, so that the null check below proves SetupStream returned null and not
    // that the variable was never assigned.
    std::unique_ptr<Harl::MIDI::CStream> stream =
        std::make_unique<Harl::MIDI::CStream>(Harl::MIDI::CStreamNames(), &target, -1);
    wxTEST_DIALOG(stream = SetupStream(&target, -1), CExpectSetup([](CDlgMIDI& dialog) {
                      dialog.TransferDataToWindow();
                      // Both rows differ from the stored pair, which would be row 1 twice, so
                      // storing them in spite of the cancel would show in the final comparison.
                      InputList(dialog)->SetSelection(2);
                      OutputList(dialog)->SetSelection(0);
                      return int(wxID_CANCEL);
                  }));
    EXPECT_EQ(stream, nullptr);
    // The fake reports -1 as long as no input has been opened; 0 would be the first device.
    EXPECT_EQ(service.GetOpenedInput(), -1);
    CMIDISettings loaded;
    loaded.Load();
    EXPECT_TRUE(loaded == stored);
}

// The file behind the store, read as the next start would read it.
wxString StoredInFile(const wxString& path, const wxString& key) {
    // A second config object on the same path sees what has reached the file, not the entries that
    // the store under test may still hold in memory.
    wxFileConfig file("Bevra Manager", "Brunsk", path, wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    return file.Read(key, wxEmptyString);
}

TEST_F(DlgMIDI, ChoiceIsOnDiskAsSoonAsItIsStored) {
    CTempConfig temp{"midi-dialog"};
    MIDITest::CEventCollector target;
    std::unique_ptr<Harl::MIDI::CStream> owned;
    wxTEST_DIALOG(owned = SetupStream(&target, -1), CExpectSetup([](CDlgMIDI& dialog) {
                      // Nothing was stored before, so the action makes both choices itself; row 1
                      // is the first device of each list.
                      InputList(dialog)->SetSelection(1);
                      OutputList(dialog)->SetSelection(1);
                      return dialog.TransferDataFromWindow() ? wxID_OK : wxID_NONE;
                  }));
    ASSERT_TRUE(owned);
    // The store is still open: what a killed program leaves behind.
    EXPECT_EQ(StoredInFile(temp.Path(), "/MIDI/In/Name"), "Drum In");
    EXPECT_EQ(StoredInFile(temp.Path(), "/MIDI/Out/Name"), "Drum Out");
}

// The dialog is made before a window manager has placed the main window.
TEST_F(DlgMIDI, OpensCentredOverWhereTheParentIsWhenShown) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Bevra Manager", wxPoint(0, 0), wxSize(500, 300));
    frame->Show();
    CDlgMIDI dialog(frame);
    // Moved after the dialog was constructed. A position worked out in the constructor would
    // centre on about (250, 150), half of 500 by 300, while the frame's centre is now about (850,
    // 650).
    frame->Move(600, 500);
    wxRect shownAt;
    wxTEST_DIALOG(dialog.ShowModal(), CExpectSetup([&shownAt](CDlgMIDI& shown) {
                      // Taken while the dialog is open, since the place it has when shown is what
                      // counts.
                      shownAt = shown.GetRect();
                      return int(wxID_CANCEL);
                  }));
    const wxPoint centre = shownAt.GetPosition() + shownAt.GetSize() / 2;
    const wxPoint frameCentre = frame->GetRect().GetPosition() + frame->GetSize() / 2;
    // Halving sizes in whole pixels rounds, so a difference of up to two pixels is accepted.
    EXPECT_LE(std::abs(centre.x - frameCentre.x), 2) << centre.x << " " << frameCentre.x;
    EXPECT_LE(std::abs(centre.y - frameCentre.y), 2) << centre.y << " " << frameCentre.y;
    // Destroy puts off the deletion of a top-level window, so the dialog on the stack, a child of
    // this frame, goes first when the test returns.
    frame->Destroy();
}

// Looks at direct children for exactly this label; the first match decides. A hint that exists but
// is hidden gives false, just like one that does not exist.
bool Says(wxWindow& dialog, const char* what) {
    for (wxWindow* child : dialog.GetChildren()) {
        auto* text = dynamic_cast<wxStaticText*>(child);
        if (text != nullptr && text->GetLabel() == what)
            return text->IsShown();
    }
    return false;
}

bool SaysNoDevices(wxWindow& dialog) {
    return Says(dialog, CDlgMIDI::kNoDevices);
}

TEST(DlgMIDIFirstStart, PreselectsAnOnlyDeviceAndSaysWhatOKNeeds) {
    // A device that is alone on its side is preselected for that side only: one input with two
    // outputs gives row 1 and no selection. A stored name comes before this rule, so "<Disabled>"
    // gives row 0 twice although each side has a single device.
    const struct {
        const char* what;
        std::vector<std::string> inputs;
        std::vector<std::string> outputs;
        const char* stored; // both names
        int input;
        int output;
        // True when at least one list ends up without a selection, which is also when OK must be
        // refused.
        bool hint;
    } cases[] = {
        {"one of each", {"Drum In"}, {"Drum Out"}, "<no name>", 1, 1, false},
        {"one input, two outputs",
         {"Drum In"},
         {"Drum Out", "Pad Out"},
         "<no name>",
         1,
         wxNOT_FOUND,
         true},
        {"two of each",
         {"Drum In", "Pad In"},
         {"Drum Out", "Pad Out"},
         "<no name>",
         wxNOT_FOUND,
         wxNOT_FOUND,
         true},
        {"no devices", {}, {}, "<no name>", wxNOT_FOUND, wxNOT_FOUND, true},
        {"the stored choice wins", {"Drum In"}, {"Drum Out"}, "<Disabled>", 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CFakeService service(c.inputs, c.outputs);
        CScopedService scope(service);
        CDlgMIDI dialog(nullptr);
        CMIDISettings settings;
        settings.inName = settings.outName = c.stored;
        dialog.SetSettings(settings);
        dialog.Show();
        BevraTest::RunEventsFor(std::chrono::milliseconds(100));
        EXPECT_EQ(InputList(dialog)->GetSelection(), c.input);
        EXPECT_EQ(OutputList(dialog)->GetSelection(), c.output);
        EXPECT_EQ(Says(dialog, CDlgMIDI::kChooseBoth), c.hint);
        // A sizer's minimum size leaves out hidden items, so this has to be measured while the
        // hint is in its final state.
        EXPECT_GE(dialog.GetClientSize().x, dialog.GetSizer()->GetMinSize().x) << "the hint fits";
        // OK closes the dialog exactly when the hint is not needed.
        PressOK(dialog);
        EXPECT_EQ(dialog.IsShown(), c.hint);
        if (c.hint) {
            // The disabled entry is there even without devices, so a complete choice can be made
            // in each case that shows the hint.
            InputList(dialog)->SetSelection(0);
            OutputList(dialog)->SetSelection(0);
            PressOK(dialog);
            EXPECT_FALSE(dialog.IsShown());
        }
    }
}

TEST(DlgMIDINoDevices, SaysWhatIsMissingOnlyWhenNoDeviceIsFound) {
    // One device on either side is enough to keep the message away: an input without an output
    // gives no hint here, although that output list holds the disabled entry alone.
    const struct {
        const char* what;
        std::vector<std::string> inputs;
        std::vector<std::string> outputs;
        bool hint;
    } cases[] = {
        {"no devices", {}, {}, true},
        {"an input only", {"Drum In"}, {}, false},
        {"both", {"Drum In"}, {"Drum Out"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CFakeService service(c.inputs, c.outputs);
        CScopedService scope(service);
        CDlgMIDI dialog(nullptr);
        // IsShown on a child reports the child's own flag, not whether its parent is on screen, so
        // the dialog need not be shown. The message is therefore already decided when the
        // constructor returns.
        EXPECT_EQ(SaysNoDevices(dialog), c.hint);
        if (c.hint) {
            // The whole line fits.
            EXPECT_GE(dialog.GetClientSize().x, dialog.GetSizer()->GetMinSize().x);
        }
    }
}

} // namespace
