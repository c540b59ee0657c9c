#pragma once
// wxTEST_DIALOG for GoogleTest: unmet or unexpected dialogs become test
// failures instead of wx assertions, and CAnswerDialog answers a modal
// dialog with a function of the test.
#include <functional>
#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/testing.h>

namespace E2E {

class CTestModalHook : public wxTestingModalHook {
public:
    CTestModalHook(const char* file, int line, const char* func)
        : wxTestingModalHook(file, line, func) {}

protected:
    void ReportFailure(const wxString& message) override { ADD_FAILURE() << message.ToStdString(); }
};

// Answers the next modal dialog of type T: `answer` runs while ShowModal would
// and returns its result.
template <class T = wxDialog> class CAnswerDialog : public wxExpectModalBase<T, CAnswerDialog<T>> {
public:
    explicit CAnswerDialog(std::function<int(T*)> reply) : answer(std::move(reply)) {}

protected:
    int OnInvoked(T* dialog) const override { return answer(dialog); }

private:
    std::function<int(T*)> answer;
};

// The MIDI setup dialog's two lists (identifiers 10001 and 10002).
inline wxListBox* SetupList(wxDialog* dialog, int id) {
    return wxDynamicCast(dialog->FindWindow(id), wxListBox);
}

// Picks the named devices in the MIDI setup dialog and confirms it the way
// OK does: validators transfer the choice, then the dialog ends with OK.
inline int ChoosePorts(wxDialog* dialog, const wxString& in, const wxString& out) {
    wxListBox* inList = SetupList(dialog, 10001);
    wxListBox* outList = SetupList(dialog, 10002);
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

} // namespace E2E

#undef wxTEST_DIALOG_HOOK_CLASS
#define wxTEST_DIALOG_HOOK_CLASS E2E::CTestModalHook
