#pragma once
// wxTEST_DIALOG for GoogleTest: unmet or unexpected dialogs become test
// failures instead of wx assertions, and CAnswerDialog answers a modal
// dialog with a function of the test.
#include "harl/midi/ui/dlg_midi.h"

#include <functional>
#include <gtest/gtest.h>
#include <type_traits>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/testing.h>

namespace BevraTest {

class CTestModalHook : public wxTestingModalHook {
public:
    CTestModalHook(const char* file, int line, const char* func)
        : wxTestingModalHook(file, line, func) {}

protected:
    void ReportFailure(const wxString& message) override { ADD_FAILURE() << message.ToStdString(); }
};

// Answers the next modal dialog of type T: `answer` runs while ShowModal would
// and returns its result. It takes the dialog by pointer or by reference.
template <class T = wxDialog> class CAnswerDialog : public wxExpectModalBase<T, CAnswerDialog<T>> {
public:
    template <class Reply> explicit CAnswerDialog(Reply reply) {
        if constexpr (std::is_invocable_v<Reply, T&>)
            answer = [reply](T* dialog) { return reply(*dialog); };
        else
            answer = std::move(reply);
    }

protected:
    int OnInvoked(T* dialog) const override { return answer(dialog); }

private:
    std::function<int(T*)> answer;
};

// The MIDI setup dialog's lists.
inline wxListBox* SetupList(wxDialog* dialog, int id) {
    return wxDynamicCast(dialog->FindWindow(id), wxListBox);
}
inline wxListBox* InputList(wxDialog* dialog) {
    return SetupList(dialog, Harl::MIDI::CDlgMIDIBase::ID_INPUTS);
}
inline wxListBox* OutputList(wxDialog* dialog) {
    return SetupList(dialog, Harl::MIDI::CDlgMIDIBase::ID_OUTPUTS);
}

// Cancels the MIDI setup dialog.
inline CAnswerDialog<Harl::MIDI::CDlgMIDI> CancelMidiSetup() {
    return CAnswerDialog<Harl::MIDI::CDlgMIDI>([](Harl::MIDI::CDlgMIDI*) { return wxID_CANCEL; });
}

// Picks the named devices in the MIDI setup dialog and confirms it the way
// OK does: validators transfer the choice, then the dialog ends with OK.
inline int ChoosePorts(wxDialog* dialog, const wxString& in, const wxString& out) {
    wxListBox* inList = InputList(dialog);
    wxListBox* outList = OutputList(dialog);
    if (inList == nullptr || outList == nullptr) {
        ADD_FAILURE() << "not the MIDI setup dialog";
        return wxID_CANCEL;
    }
    EXPECT_TRUE(inList->SetStringSelection(in)) << "no input " << in.ToStdString();
    EXPECT_TRUE(outList->SetStringSelection(out)) << "no output " << out.ToStdString();
    if (!dialog->Validate() || !dialog->TransferDataFromWindow())
        return wxID_CANCEL;
    return wxID_OK;
}

} // namespace BevraTest

#undef wxTEST_DIALOG_HOOK_CLASS
#define wxTEST_DIALOG_HOOK_CLASS BevraTest::CTestModalHook
