#include "app/app.h"

#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "Resources/resources.h"
#include "app/frmmain.h"
#include "app/instance_channel.h"
#include "app/quit_on_signal.h"
#include "app/startup_options.h"
#include "harl/midi/midi_service.h"

const char* const kProgramTitle = "Bevra Manager";

namespace {

// Absolute, because the MIDI settings move the store's current path around.
const char kWorkingDirKey[] = "/WorkingDir";

} // namespace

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

    quitOnSignal = std::make_unique<CQuitOnSignal>(*this);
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
    // Not once a signal has asked the program to end during a question above.
    frame->CallAfter([frame] {
        if (!CQuitOnSignal::Requested())
            frame->Start();
    });
}

int CApp::OnExit() {
    quitOnSignal.reset();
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
