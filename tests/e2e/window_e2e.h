/*
 * Drives the application's main frame against an emulator process and reads the result back from
 * the frame's own widgets. A test usually calls StartDrum, then StoreEmulatorPorts, then
 * StartWindow: the ports must be listed and their names stored before the window starts and looks
 * for them. After that, commands go in as wx events, and the text and state helpers report what
 * the user would see. The helpers share the frame pointer and dereference it unchecked, so they
 * need a window that exists. Teardown removes the window before it stops the emulator.
 */
#pragma once
// The real main window against the drum emulator on the running MIDI service:
// starting both, the window's texts and command states, commands as the
// menus and buttons send them.
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <wx/config.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#include "app/frmmain.h"
#include "harl/midi/stream.h"
#include "harl/port/midi_settings.h"
#include "tests/app/app_test_support.h"
#include "tests/e2e/emulator_process.h"
#include "tests/support/wait_for.h"

namespace E2E {

using namespace std::chrono_literals;

// Compares whole names after converting from UTF-8, so a partial match does not count.
inline bool Contains(const std::vector<wxString>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), wxString::FromUTF8(name.c_str())) != names.end();
}

class WindowE2E : public ::testing::Test {
protected:
    void SetUp() override { AppTest::InstallLayout(); }

    void TearDown() override {
        // The weak reference is already null when a test destroyed the window itself. Destroy on a
        // top-level window only schedules the deletion, so the wait below lets events run until
        // the reference clears.
        if (frame)
            frame->Destroy();
        BevraTest::WaitFor("the window to be destroyed", [this] { return !frame; });
        emulator.Stop();
    }

    // Starts the emulator and waits until the manager's MIDI layer lists its ports.
    void StartDrum(const std::vector<std::string>& args) {
        // A failed ASSERT leaves just this function, not the test, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop there too.
        ASSERT_TRUE(emulator.Start(args)) << emulator.ReadLog();
        ASSERT_TRUE(BevraTest::WaitFor(
            "the emulator's ports to be listed",
            [this] {
                return Contains(Harl::MIDI::GetInputNames(), emulator.GetInputDevice()) &&
                       Contains(Harl::MIDI::GetOutputNames(), emulator.GetOutputDevice());
            },
            10s))
            << "emulator ports not listed";
    }

    static void StorePorts(const std::string& in, const std::string& out) {
        Harl::Port::CMIDISettings settings;
        settings.inName = wxString::FromUTF8(in.c_str());
        settings.outName = wxString::FromUTF8(out.c_str());
        settings.Save();
    }
    // The emulator's input device is looked up among the manager's input names, so it is stored as
    // the input without swapping directions.
    void StoreEmulatorPorts() { StorePorts(emulator.GetInputDevice(), emulator.GetOutputDevice()); }
    // Removes the whole settings group, so a window started next finds no stored ports.
    static void ForgetPorts() { wxConfigBase::Get()->DeleteGroup("/MIDI"); }

    // What the application's start-up does before it hands over to Start.
    void OpenWindow() {
        // The frame is not owned by the fixture: wxWidgets deletes it after Destroy, and the
        // member merely watches it.
        frame = new CFrmMain("Bevra Manager");
        frame->EnableBankCommands(false);
        frame->SetProgress(0);
        frame->Show();
        wxTheApp->SetTopWindow(frame);
    }
    void StartWindow() {
        OpenWindow();
        frame->Start();
    }

    wxString Status() { return frame->GetStatus(); }
    wxString Indicator() { return XRCCTRL(*frame, "ID_TEXT_CONNECTED", wxStaticText)->GetLabel(); }
    // Both pictures are checked, so showing the two at once, or neither, does not count as
    // connected.
    bool ConnectedPicture() {
        return XRCCTRL(*frame, "ID_BITMAP_CONNECTED", wxStaticBitmap)->IsShown() &&
               !XRCCTRL(*frame, "ID_BITMAP_NOT_CONNECTED", wxStaticBitmap)->IsShown();
    }
    bool Enabled(const char* menuItem, const char* button) {
        return frame->GetMenuBar()->IsEnabled(XRCID(menuItem)) &&
               frame->FindWindow(XRCID(button))->IsEnabled();
    }
    // Not the negation of Enabled: if the menu item is on and the button off, both functions
    // return false, which exposes the two getting out of step.
    bool Disabled(const char* menuItem, const char* button) {
        return !frame->GetMenuBar()->IsEnabled(XRCID(menuItem)) &&
               !frame->FindWindow(XRCID(button))->IsEnabled();
    }
    bool MidiCommandsEnabled() {
        return Enabled("ID_MENUITEM_MIDI_TEST", "ID_TOOL_MIDI_TEST") &&
               Enabled("ID_MENUITEM_MIDI_PORTS", "ID_TOOL_MIDI_PORTS");
    }
    bool MidiCommandsDisabled() {
        return Disabled("ID_MENUITEM_MIDI_TEST", "ID_TOOL_MIDI_TEST") &&
               Disabled("ID_MENUITEM_MIDI_PORTS", "ID_TOOL_MIDI_PORTS");
    }
    bool CancelEnabled() { return frame->FindWindow(XRCID("ID_BUTTON_CANCEL"))->IsEnabled(); }
    bool BankCommandsEnabled() {
        return Enabled("ID_MENUITEM_BANK_UPLOAD", "ID_TOOL_BANK_UPLOAD") &&
               Enabled("ID_MENUITEM_BANK_DOWNLOAD", "ID_TOOL_BANK_DOWNLOAD");
    }
    bool BankCommandsDisabled() {
        return Disabled("ID_MENUITEM_BANK_UPLOAD", "ID_TOOL_BANK_UPLOAD") &&
               Disabled("ID_MENUITEM_BANK_DOWNLOAD", "ID_TOOL_BANK_DOWNLOAD");
    }
    // The handler has run by the time this returns. The event goes straight to the frame, so a
    // greyed menu item or button does not hold it back.
    void Command(wxEventType type, const char* name) {
        wxCommandEvent event(type, XRCID(name));
        frame->ProcessWindowEvent(event);
    }
    testing::AssertionResult WaitForStatus(const wxString& text,
                                           std::chrono::milliseconds deadline = 5s) {
        return BevraTest::WaitFor(
            "the status \"" + text.utf8_string() + "\"", [&] { return Status() == text; },
            deadline);
    }
    // The frames are std::string, so each comparison with wanted is by content and not by pointer.
    size_t Count(const std::vector<std::string>& frames, const char* wanted) {
        return std::count(frames.begin(), frames.end(), wanted);
    }

    CEmulatorProcess emulator;
    // Becomes null by itself when the window is destroyed, which is what the waits for closing
    // test.
    wxWeakRef<CFrmMain> frame;
};

} // namespace E2E
