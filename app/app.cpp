#include "app/app.h"

#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "Resources/resources.h"
#include "app/frmmain.h"
#include "app/instance_channel.h"
#include "app/startup_options.h"
#include "harl/midi/midi_service.h"

#ifdef __UNIX__
#include <csignal>
#include <wx/timer.h>
#endif

const char* const kProgramTitle = "Bevra Manager";

namespace {

// Absolute, because the MIDI settings move the store's current path around.
const char kWorkingDirKey[] = "/WorkingDir";

#ifdef __UNIX__
// The session ends, the terminal closes or someone kills the program politely:
// nobody is there to answer a question, so the window closes as File > Exit
// does, without asking, and its MIDI clients are closed instead of stalling
// the MIDI service. Open modal dialogs end first; the window closes once
// their loops have returned.
class CSignalCloser : public wxTimer {
public:
    void Notify() override {
        bool waiting = false;
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxDialog*>(window);
            if (dialog != nullptr && dialog->IsModal()) {
                dialog->EndModal(wxID_CANCEL);
                waiting = true;
            }
        }
        // A nested loop (a native message box) returns first, and so does a
        // handler that yields: it may be about to open a dialog.
        const wxEventLoopBase* main = wxTheApp->GetMainLoop();
        const wxEventLoopBase* active = wxEventLoopBase::GetActive();
        if (waiting || (main != nullptr && active != main) ||
            (active != nullptr && active->IsYielding())) {
            StartOnce(kRetryMs);
            return;
        }
        if (!closed) {
            closed = true;
            if (wxWindow* top = wxTheApp->GetTopWindow())
                top->Close(true);
        }
        // A dialog that a handler under way still opens would keep the
        // program alive without its window: it is ended too.
        StartOnce(kWatchMs);
    }

    static constexpr int kRetryMs = 20;
    static constexpr int kWatchMs = 100;

private:
    bool closed = false;
};

// Called by the toolkit from its event loop, not in the signal's context.
void OnQuitSignal(int) {
    // Kept for the process: it may still be due while the toolkit winds down.
    static auto* closer = new CSignalCloser;
    if (!closer->IsRunning())
        closer->StartOnce(1);
}
#endif

} // namespace

void CloseMainWindowOnSignals(wxApp& app) {
#ifdef __UNIX__
    for (int signalNumber : {SIGTERM, SIGHUP, SIGINT})
        app.SetSignalHandler(signalNumber, &OnQuitSignal);
#else
    (void)app;
#endif
}

CApp::CApp() : Harl::CApplication(kProgramTitle) {
}

CApp::~CApp() = default;

CApp* CApp::Get() {
    return dynamic_cast<CApp*>(wxApp::GetInstance());
}

bool CApp::OnInit() {
    Harl::CApplication::OnInit();
    const StartupOptions options = ParseStartupOptions(argc, argv);

    // A later start gives its files to the instance that runs, which comes to
    // the front, and ends.
    channel = std::make_unique<CInstanceChannel>(wxString(kProgramTitle) + "-" + wxGetUserId());
    if (channel->HandOver(options.files) == HandOverResult::kHanded) {
        channel.reset();
        handedOver = true;
        return true;
    }

    // One instance per user: the name holds until OnExit. The guard keeps a
    // lock file in the home folder; without one the program still starts.
    instanceGuard = std::make_unique<wxSingleInstanceChecker>();
    bool guarded = false;
    {
        wxLogNull quiet; // the toolkit's own words name only the lock file
        guarded = instanceGuard->Create(wxString(kProgramTitle) + "-" + wxGetUserId());
    }
    if (!guarded) {
        wxMessageDialog unguarded(
            nullptr,
            wxString::Format("%s cannot write in your home folder (%s), so it cannot make sure "
                             "that it runs only once. It starts anyway; please do not start it "
                             "a second time.",
                             kProgramTitle, wxGetHomeDir()),
            kProgramTitle, wxOK | wxICON_WARNING);
        unguarded.ShowModal();
    } else if (instanceGuard->IsAnotherRunning()) {
        wxMessageDialog refused(nullptr, wxString::Format("%s is already running.", kProgramTitle),
                                kProgramTitle, wxOK | wxICON_INFORMATION);
        refused.ShowModal();
        OnExit();
        return false;
    }

    CloseMainWindowOnSignals(*this);
    Harl::MIDI::NeverWaitForServiceOnThisThread(); // the window's own thread
    wxFileSystem::AddHandler(new wxArchiveFSHandler);
    InstallLayoutResources();
    CreateMainWindow(options);
    // Without a channel later starts get the message above; this one goes on.
    channel->Listen([this](const wxArrayString& files) { OnHandedFiles(files); });

    if (wxWindow* top = GetTopWindow())
        top->Raise();
    return true;
}

int CApp::OnRun() {
    return handedOver ? 0 : Harl::CApplication::OnRun();
}

void CApp::OnHandedFiles(const wxArrayString& files) {
    if (auto* frame = dynamic_cast<CFrmMain*>(GetTopWindow())) {
        frame->BringToFront();
        frame->OpenFiles(files);
    }
}

void CApp::CreateMainWindow(const StartupOptions& options) {
    const wxString title = MakeWindowTitle(kProgramTitle, options);

    auto* frame = new CFrmMain(title);
    frame->Hide();
    frame->SetOptions(options);
    frame->OpenFiles(options.files);
    frame->SetTitle(title);
    frame->EnableBankCommands(false);
    frame->SetProgress(0);
    frame->Show();
    SetTopWindow(frame);
    // Said once, over the main window, before the MIDI setup may open.
    if (!GetSettingsProblem().empty()) {
        wxMessageDialog problem(frame, GetSettingsProblem(), kProgramTitle,
                                wxOK | wxICON_WARNING | wxCENTRE);
        problem.ShowModal();
    }
    // The ports are opened once the event loop runs, so the window is drawn first:
    // asking the MIDI service for its ports takes longer than everything before.
    frame->CallAfter(&CFrmMain::Start);
}

int CApp::OnExit() {
    channel.reset();
    instanceGuard.reset();
    return Harl::CApplication::OnExit();
}

wxString CApp::GetWorkingDir() const {
    wxConfigBase* store = GetConfig();
    return store ? store->Read(kWorkingDirKey, wxEmptyString) : wxString();
}

void CApp::SetWorkingDir(const wxString& folder) {
    if (wxConfigBase* store = GetConfig()) {
        store->Write(kWorkingDirKey, folder);
        store->Flush();
    }
}
