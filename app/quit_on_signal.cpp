#include "app/quit_on_signal.h"

#include <algorithm>
#include <vector>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "dialogs/dialog_drum_read.h"

#ifdef __UNIX__
#include <csignal>
#endif
#ifdef __WXGTK__
#include <dlfcn.h>
#endif

namespace {

CQuitOnSignal* current = nullptr;

#ifdef __WXGTK__
// A native message box runs a loop of GTK's own, which EndModal does not reach:
// it ends as its title bar's close box ends it. The function is looked up at run
// time in the GTK the toolkit is built on, so building needs no GTK headers.
void EndNativeBox(wxDialog& box) {
    using Respond = void (*)(void* dialog, int response);
    static const auto respond =
        reinterpret_cast<Respond>(dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
    constexpr int kDeleteEvent = -4; // GTK_RESPONSE_DELETE_EVENT
    if (respond != nullptr && box.GetHandle() != nullptr)
        respond(box.GetHandle(), kDeleteEvent);
}
#else
void EndNativeBox(wxDialog&) {
}
#endif

} // namespace

// Ends the dialogs and then closes the main window; it keeps watching, so that a
// dialog a handler under way still opens ends as well.
class CQuitOnSignal::CCloser : public wxTimer, public wxModalDialogHook {
public:
    CCloser() { Register(); }
    ~CCloser() override { Unregister(); }

    bool Requested() const { return requested; }

    void OnSignal() {
        requested = true;
        if (!IsRunning())
            StartOnce(1);
    }

    void Notify() override {
        const bool waiting = EndDialogs();
        // A nested loop returns first, and so does a handler that yields: it
        // may be about to ask something.
        const wxEventLoopBase* main = wxTheApp->GetMainLoop();
        const wxEventLoopBase* active = wxEventLoopBase::GetActive();
        if (waiting || (main != nullptr && active != main) ||
            (active != nullptr && active->IsYielding())) {
            StartOnce(kRetryMs);
            return;
        }
        if (!closed) {
            closed = true;
            wxWindow* top = wxTheApp->GetTopWindow();
            if (top != nullptr && !top->IsBeingDeleted())
                top->Close(true);
        }
        StartOnce(kWatchMs);
    }

protected:
    // Once the program is to end, a dialog does not show: it ends as cancelled.
    int Enter(wxDialog* dialog) override {
        if (requested)
            return wxID_CANCEL;
        open.emplace_back(dialog);
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override {
        const auto found = std::find_if(
            open.begin(), open.end(), [dialog](const auto& seen) { return seen.get() == dialog; });
        if (found != open.end())
            open.erase(found);
    }

private:
    // Ends every dialog that is open; true while one is.
    bool EndDialogs() {
        bool any = false;
        open.erase(std::remove_if(open.begin(), open.end(),
                                  [](const auto& seen) { return seen.get() == nullptr; }),
                   open.end());
        for (const wxWeakRef<wxDialog>& seen :
             std::vector<wxWeakRef<wxDialog>>(open.begin(), open.end())) {
            if (!seen)
                continue;
            any = true;
            if (seen->IsModal())
                seen->EndModal(wxID_CANCEL);
            else if (dynamic_cast<wxMessageDialogBase*>(seen.get()) != nullptr)
                EndNativeBox(*seen);
        }
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxDialog*>(window);
            if (dialog != nullptr && dialog->IsModal()) {
                dialog->EndModal(wxID_CANCEL);
                any = true;
            }
            // A read of a drum bank for a bank window stops at its next program.
            auto* read = dynamic_cast<CDialogDrumRead*>(window);
            if (read != nullptr && read->IsShown())
                read->Cancel();
        }
        return any;
    }

    static constexpr int kRetryMs = 20;
    static constexpr int kWatchMs = 100;

    std::vector<wxWeakRef<wxDialog>> open;
    bool requested = false;
    bool closed = false;
};

void CQuitOnSignal::OnSignal(int) {
    if (current != nullptr)
        current->closer->OnSignal();
}

CQuitOnSignal::CQuitOnSignal(wxApp& app_) : app(app_), closer(std::make_unique<CCloser>()) {
    current = this;
#ifdef __UNIX__
    for (int signalNumber : {SIGTERM, SIGHUP, SIGINT})
        app.SetSignalHandler(signalNumber, &CQuitOnSignal::OnSignal);
#endif
}

CQuitOnSignal::~CQuitOnSignal() {
#ifdef __UNIX__
    for (int signalNumber : {SIGTERM, SIGHUP, SIGINT})
        app.SetSignalHandler(signalNumber, SIG_DFL);
#endif
    closer->Stop();
    if (current == this)
        current = nullptr;
}

bool CQuitOnSignal::Requested() {
    return current != nullptr && current->closer->Requested();
}
