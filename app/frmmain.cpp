#include "app/frmmain.h"

#include <algorithm>
#include <wx/confbase.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/time.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "Resources/resources.h"
#include "app/app.h"
#include "app/droptarget.h"
#include "app/midi_connection.h"
#include "app/offer_question.h"
#include "app/quit_on_signal.h"
#include "app/restore_offers_dialog.h"
#include "app/status_line.h"
#include "bevra_version.h"
#include "dialogs/bank_dialog_prompt.h"
#include "dialogs/bank_view.h"
#include "dialogs/dialog_drum_read.h"
#include "dialogs/dialog_history.h"
#include "dialogs/dialog_send_preview.h"
#include "engine/engine.h"
#include "file/bank_history.h"
#include "file/temp_folder.h"
#include "harl/app/application.h"
#include "harl/midi/port_watcher.h"
#include "harl/midi/stream.h"
#include "harl/port/stream_factory.h"
#include "library/job_recorder.h"
#include "manager/bank_slots.h"
#include "manager/manager.h"
#include "pexa/bank/bank_numbers.h"

namespace {

const char kAboutName[] = "Bevra Manager";
const int kBuild = 40;

const char kMenuMidiTest[] = "ID_MENUITEM_MIDI_TEST";
const char kMenuMidiPorts[] = "ID_MENUITEM_MIDI_PORTS";
const char kMenuBankDownload[] = "ID_MENUITEM_BANK_DOWNLOAD";
const char kMenuBankUpload[] = "ID_MENUITEM_BANK_UPLOAD";
const char kToolMidiTest[] = "ID_TOOL_MIDI_TEST";
const char kToolMidiPorts[] = "ID_TOOL_MIDI_PORTS";
const char kToolBankDownload[] = "ID_TOOL_BANK_DOWNLOAD";
const char kToolBankUpload[] = "ID_TOOL_BANK_UPLOAD";

const char kOpeningPorts[] = "Opening the MIDI ports...";
const char kSelectPorts[] = "Please select MIDI ports to get started";
const char kDropWhileBusy[] = "A transfer is running: the dropped file was not sent";
const char kServiceGone[] = "The MIDI service went away; waiting for it to come back";
const char kDropWhileDisconnected[] = "Not connected to drum: the dropped file was not sent";

// How long the close question waits for the answer to the program under way;
// a drum that does not answer has failed the job by then.
constexpr long kSettleMs = 12000;

// How often the port monitor is asked; it lists ports far less often.
constexpr int kWatchIntervalMs = 250;

// The notice of the restores on offer: its margins in the strip under the picture's line.
constexpr int kNoticeLeft = 21;
constexpr int kNoticeGap = 8;
constexpr int kNoticeBottom = 6;

// How often files from a command line look whether the window is ready.
constexpr int kFilesPollMs = 100;

} // namespace

// The layout names become numbers once, when this table is built.
wxBEGIN_EVENT_TABLE(CFrmMain, wxFrame)
    EVT_MENU(XRCID("ID_MENUITEM_BANK_UPLOAD"), CFrmMain::OnGetBank)
    EVT_MENU(XRCID("ID_MENUITEM_BANK_DOWNLOAD"), CFrmMain::OnSendBank)
    EVT_MENU(XRCID("ID_MENUITEM_BANK_HISTORY"), CFrmMain::OnBankHistory)
    EVT_MENU(XRCID("ID_MENUITEM_BANK_OPEN"), CFrmMain::OnOpenBankFile)
    EVT_MENU(XRCID("ID_MENUITEM_MIDI_PORTS"), CFrmMain::OnMidiSetup)
    EVT_MENU(XRCID("ID_MENUITEM_MIDI_TEST"), CFrmMain::OnTestConnection)
    EVT_MENU(wxID_ABOUT, CFrmMain::OnAbout)
    EVT_MENU(wxID_EXIT, CFrmMain::OnExit)
    EVT_PAINT(CFrmMain::OnPaint)
    EVT_BUTTON(XRCID("ID_TOOL_MIDI_PORTS"), CFrmMain::OnMidiSetup)
    EVT_BUTTON(XRCID("ID_TOOL_MIDI_TEST"), CFrmMain::OnTestConnection)
    EVT_BUTTON(XRCID("ID_TOOL_BANK_UPLOAD"), CFrmMain::OnGetBank)
    EVT_BUTTON(XRCID("ID_TOOL_BANK_DOWNLOAD"), CFrmMain::OnSendBank)
    EVT_BUTTON(XRCID("ID_BUTTON_CANCEL"), CFrmMain::OnCancel)
    EVT_CLOSE(CFrmMain::OnClose)
wxEND_EVENT_TABLE()

CFrmMain::CFrmMain(const wxString& title, const wxPoint& position, const wxSize& size)
    : background(std::make_unique<wxBitmap>(Resources::GetBackgroundBitmap())) {
    wxXmlResource::Get()->LoadFrame(this, nullptr, "ID_CFRMMAIN");

    SetTitle(title);
    Move(position);
    SetSize(size);

    gauge = XRCCTRL(*this, "ID_GAUGE", wxGauge);
    cancelButton = XRCCTRL(*this, "ID_BUTTON_CANCEL", wxButton);
    statusText = XRCCTRL(*this, "ID_TEXT_STATUS", wxStaticText);
    connectedText = XRCCTRL(*this, "ID_TEXT_CONNECTED", wxStaticText);
    connectedBitmap = XRCCTRL(*this, "ID_BITMAP_CONNECTED", wxStaticBitmap);
    notConnectedBitmap = XRCCTRL(*this, "ID_BITMAP_NOT_CONNECTED", wxStaticBitmap);
    if (cancelButton)
        cancelButton->Disable();
    statusLine = std::make_unique<CStatusLine>(statusText);
    SetStatus(kOpeningPorts);
    openFetched = new wxButton(this, wxID_ANY, "Open in Bank Window");
    // Under Cancel, below the status that names the file.
    if (cancelButton) {
        const wxRect cancel = cancelButton->GetRect();
        openFetched->Move(cancel.x + (cancel.width - openFetched->GetSize().GetWidth()) / 2,
                          cancel.GetBottom() + 6);
    }
    openFetched->Hide();
    openFetched->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OpenFetchedBank(); });
    MakeNotice();

    // The first dialog starts from the stored folder as it is; an empty one lets
    // the bank dialogs start in their default folder.
    const CApp* program = CApp::Get();
    bankPrompt = std::make_unique<CBankDialogPrompt>(
        program ? program->GetWorkingDir() : wxString(), CBankDialogPrompt::RememberedBank());
    bankPrompt->SetSendCheck([this](int32_t bank) { return ConfirmSendOverOffer(bank); });
    sendPreview = std::make_unique<CSendPreviewPrompt>(this);
    history = std::make_unique<File::CBankHistory>(
        File::DefaultHistoryFolder(), File::ReadHistoryLimits(wxConfigBase::Get(false)));
    // Said after the status of the job being recorded, which comes next.
    library = std::make_unique<Library::CJobRecorder>([this](const wxString& text) {
        CallAfter([this, text] { SetStatus(status + " " + text); });
    });
    menuBar = GetMenuBar();
    SetDropTarget(new CDropTarget(this));
    SetIcons(Resources::GetAppIcons());

    if (auto* app = dynamic_cast<Harl::CApplication*>(wxApp::GetInstance()))
        SetMinSize(app->GetMinFrameSize());

    watchTimer.SetOwner(this);
    Bind(wxEVT_TIMER, &CFrmMain::OnWatchTimer, this, watchTimer.GetId());
    dropNoticeTimer.SetOwner(this);
    Bind(wxEVT_TIMER, &CFrmMain::OnDropNoticeTimer, this, dropNoticeTimer.GetId());
    filesTimer.SetOwner(this);
    Bind(wxEVT_TIMER, &CFrmMain::OnFilesTimer, this, filesTimer.GetId());
}

CFrmMain::~CFrmMain() {
    KeepOfferOfClosedJob();
    // The folder last used in a bank dialog outlives the window as a setting.
    if (engineMade) {
        if (CApp* app = CApp::Get())
            app->SetWorkingDir(bankPrompt->GetFolder());
    }
    watchTimer.Stop();
    dropNoticeTimer.Stop();
    filesTimer.Stop();
    monitor.reset();
    // The engine leaves the port first; then the stream closes before the port goes.
    engine.reset();
    midi.reset();
}

void CFrmMain::Start() {
    started = true;
    engine.reset(); // it must not outlive the port it was built on
    midi = std::make_unique<MidiConnection>(Harl::Port::CStreamFactory::Get());
    midi->OpenStored();
    Watch();
    watchTimer.Start(kWatchIntervalMs);
    if (!Handshake()) {
        SetStatus(kSelectPorts);
        SetupMidi();
    }
}

bool CFrmMain::Connect() {
    SetConnected(false);
    engine.reset();
    if (midi) {
        midi->OpenStored();
        Watch();
    }
    return Handshake();
}

bool CFrmMain::Handshake() {
    ++handshakes;
    SetConnected(false);
    engine.reset();
    const Harl::MIDI::MissingPorts missing = midi ? midi->GetMissing() : Harl::MIDI::MissingPorts();
    if (missing.Any()) {
        // The monitor looks for it and connects once it is back.
        SetStatus(Harl::MIDI::NotAvailableText(midi->GetStream()->GetNames(), missing));
    } else if (midi && midi->IsOpen()) {
        engine = std::make_unique<CEngine>(this, midi->GetPort(), bankPrompt.get());
        engineMade = true;
        const Harl::MIDI::CStreamNames& drum = midi->GetStream()->GetNames();
        history->SetDrum(drum.inName, drum.outName);
        engine->SetHistory(history.get(), this);
        engine->SetSendPreview(sendPreview.get());
        engine->SetDrum(midi->GetStream()->GetNames().outName, kAboutName);
        engine->SetJobRecord(library.get(), drum.outName);
    } else {
        SetStatus(kSelectPorts);
    }
    return engine != nullptr;
}

void CFrmMain::SetupMidi() {
    monitor.reset();
    if (midi) {
        midi->Setup();
        Watch();
    }
    Handshake();
}

void CFrmMain::Watch() {
    monitor.reset();
    Harl::MIDI::CStream* stream = midi ? midi->GetStream() : nullptr;
    if (stream != nullptr)
        monitor = std::make_unique<Harl::MIDI::CPortMonitor>(stream->GetNames(),
                                                             Harl::MIDI::MissingOf(*stream));
}

void CFrmMain::OnWatchTimer(wxTimerEvent&) {
    if (!monitor || portsPaused)
        return;
    portsPaused = true;
    switch (monitor->Poll(busy)) {
    case Harl::MIDI::CPortMonitor::Change::kVanished:
        OnPortsGone();
        break;
    case Harl::MIDI::CPortMonitor::Change::kBack:
        Connect();
        break;
    case Harl::MIDI::CPortMonitor::Change::kNone:
        break;
    }
    portsPaused = false;
}

void CFrmMain::OnPortsGone() {
    // The clients of a service that went away are closed before anything asks
    // the service again; the monitor reopens the ports when it is back.
    if (monitor->IsServiceGone() && midi)
        midi->Close();
    const wxString text =
        monitor->IsServiceGone()
            ? wxString(kServiceGone)
            : Harl::MIDI::WentAwayText(monitor->GetNames(), monitor->GetMissing());
    SetConnected(false);
    CManager* manager = engine ? engine->GetManager() : nullptr;
    if (manager != nullptr && manager->IsRunning()) {
        manager->AbortJob(text);
        // The job's end enabled the bank commands again.
        SetConnected(false);
        return;
    }
    // A handshake under way would only end in its time-out and hide the reason.
    if (engine && !engine->GetHandshakeResult())
        engine.reset();
    SetStatus(text);
}

void CFrmMain::EnableCommand(const char* menuItem, const char* button, bool enable) {
    if (menuBar && menuBar->FindItem(XRCID(menuItem)))
        menuBar->Enable(XRCID(menuItem), enable);
    if (wxWindow* control = FindWindow(XRCID(button)))
        control->Enable(enable);
}

void CFrmMain::EnableMidiCommands(bool enable) {
    EnableCommand(kMenuMidiTest, kToolMidiTest, enable);
    EnableCommand(kMenuMidiPorts, kToolMidiPorts, enable);
}

void CFrmMain::EnableBankCommands(bool enable) {
    EnableCommand(kMenuBankDownload, kToolBankDownload, enable);
    EnableCommand(kMenuBankUpload, kToolBankUpload, enable);
}

void CFrmMain::SetStatus(const wxString& text) {
    status = text;
    statusLine->Set(text);
}

void CFrmMain::ShowMessage(const wxString& caption, const wxString& message, bool information) {
    // The bank window that asked for the read says how it ended.
    if (drumRead) {
        drumReadMessage = message;
        return;
    }
    statusLine->ShownInBox(message);
    wxMessageDialog box(this, message, caption,
                        wxOK | (information ? wxICON_INFORMATION : wxICON_ERROR));
    box.ShowModal();
}

ProgressAnswer CFrmMain::SetProgress(float percent) {
    if (gauge) {
        const int range = gauge->GetRange();
        int value = static_cast<int>(range / 100.0 * percent);
        // The gauge refuses values outside its range.
        if (value < 0)
            value = 0;
        if (value > range)
            value = range;
        gauge->SetValue(value);
    }
    if (drumRead) {
        drumRead->SetPercent(percent);
        if (drumRead->TakeCancel())
            cancelRequested = true;
    }
    if (cancelRequested) {
        cancelRequested = false;
        return ProgressAnswer::kCancel;
    }
    return ProgressAnswer::kContinue;
}

void CFrmMain::SetConnected(bool isConnected) {
    connected = isConnected;
    if (connectedBitmap)
        connectedBitmap->Show(connected);
    if (notConnectedBitmap)
        notConnectedBitmap->Show(!connected);
    if (connectedText)
        connectedText->SetLabel(connected ? "Connected" : "Disconnected");
    EnableMidiCommands(true);
    EnableBankCommands(connected);
    if (connected && restorePressed && pressHandshake == handshakes) {
        restorePressed = false;
        const unsigned handshake = handshakes;
        // After the handshake's own handler has returned; only the handshake the
        // press started, on the offer's drum.
        const int32_t bank = pressBank;
        CallAfter([this, handshake, bank] {
            const RestoreOffer* offer = OfferHere(bank);
            if (handshake == handshakes && BankCommandsUsable() && offer)
                engine->RestoreBank(offer->entry);
        });
    } else if (!connected) {
        // The handshake the press started failed: the offer stays in the notice.
        restorePressed = false;
    }
    UpdateNotice();
}

void CFrmMain::BeginTransfer() {
    // A Cancel belongs to the job it was pressed in.
    cancelRequested = false;
    busy = true;
    // A read for a bank window leaves the last fetched file on offer.
    if (!drumRead) {
        statusLine->BeginJob();
        fetchedFile.clear();
        if (openFetched)
            openFetched->Hide();
        // The next bank dialog proposes the bank of this job.
        const CManager* manager = engine ? engine->GetManager() : nullptr;
        if (manager && manager->GetJob())
            bankPrompt->RememberBank(manager->GetJob()->GetBank());
    }
    if (cancelButton)
        cancelButton->Enable();
    EnableMidiCommands(false);
    EnableBankCommands(false);
    UpdateNotice();
}

void CFrmMain::EndTransfer() {
    cancelRequested = false;
    busy = false;
    if (cancelButton)
        cancelButton->Disable();
    // A failed or cancelled job leaves no partial fill beside the next status.
    if (gauge)
        gauge->SetValue(0);
    EnableMidiCommands(true);
    EnableBankCommands(connected);
    // A restore of the offered entry that went through settles the offer.
    const CManager* manager = engine ? engine->GetManager() : nullptr;
    if (manager && !drumRead && manager->GetOutcome().kind == JobKind::kGet &&
        manager->GetOutcome().Completed()) {
        fetchedFile = manager->GetOutcome().file;
        if (openFetched)
            openFetched->Show(!fetchedFile.empty());
    }
    if (!drumRead)
        EndOfJob(manager);
    // A Send or restore that completed into a bank leaves nothing there to undo:
    // the bank holds what the user chose. Its copy stays in the history.
    if (manager && !drumRead) {
        const JobOutcome& ended = manager->GetOutcome();
        wxString in;
        wxString out;
        if (ended.kind != JobKind::kGet && ended.Completed() && OpenDrum(in, out))
            offers->Retire(in, out, ended.bank);
    }
    UpdateNotice();
}

void CFrmMain::EndOfJob(const CManager* manager) {
    if (!manager) {
        statusLine->EndJob(*this, kAboutName, true);
        return;
    }
    const JobOutcome& ended = manager->GetOutcome();
    statusLine->EndJob(*this, ended.title, ended.Completed());
    if (ended.kind != JobKind::kGet && ended.overwritten)
        CBankView::DrumBankWritten(this, ended.bank);
}

int32_t CFrmMain::GetLastJobBank() const {
    return bankPrompt->GetBank();
}

bool CFrmMain::BankCommandsUsable() const {
    return connected && !busy && engine != nullptr;
}

namespace {

// Holds a flag for one scope; restores what it was.
class CPauseFlag {
public:
    explicit CPauseFlag(bool& flag_) : flag(flag_), was(flag_) { flag = true; }
    ~CPauseFlag() { flag = was; }
    CPauseFlag(const CPauseFlag&) = delete;
    CPauseFlag& operator=(const CPauseFlag&) = delete;

private:
    bool& flag;
    bool was;
};

} // namespace

// A bank command's dialog runs a nested event loop: port changes wait until
// it is answered, as the engine that runs it must stay.
void CFrmMain::OnFileDropped(const wxString& path) {
    // A dropped bank is sent only over an idle, accepted connection; otherwise
    // the status line says why nothing happens.
    if (BankCommandsUsable()) {
        CPauseFlag paused(portsPaused);
        engine->SendBank(path);
    } else if (busy) {
        // Said for a while; then the status tells again which job runs.
        if (!dropNoticeTimer.IsRunning() && statusText)
            jobStatus = statusText->GetLabel();
        SetStatus(kDropWhileBusy);
        dropNoticeTimer.StartOnce(dropNoticeMs);
    } else {
        SetStatus(kDropWhileDisconnected);
    }
}

namespace {

// A modal dialog or message box runs its own loop over the window's.
bool InNestedLoop() {
    const wxEventLoopBase* main = wxTheApp->GetMainLoop();
    if (main != nullptr && wxEventLoopBase::GetActive() != main)
        return true;
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(window);
        if (dialog != nullptr && dialog->IsModal())
            return true;
    }
    return false;
}

} // namespace

void CFrmMain::OpenFiles(const wxArrayString& files) {
    // A later start's files replace those still waiting, as a second drop
    // would; one without files leaves them.
    if (files.empty())
        return;
    waitingFiles = files;
    if (!filesTimer.IsRunning())
        filesTimer.Start(kFilesPollMs);
}

void CFrmMain::BringToFront() {
    if (IsIconized())
        Iconize(false);
    Show();
    Raise();
}

void CFrmMain::OnFilesTimer(wxTimerEvent&) {
    if (waitingFiles.empty()) {
        filesTimer.Stop();
        return;
    }
    // Not while a handshake runs: its end, seconds away, decides whether the
    // file can be sent. Not under an open dialog, which has the user's attention.
    const bool handshaking = engine != nullptr && !engine->GetHandshakeResult();
    if (!started || handshaking || portsPaused || InNestedLoop())
        return;
    filesTimer.Stop();
    const wxArrayString files = waitingFiles;
    waitingFiles.clear();
    if (auto* target = dynamic_cast<CDropTarget*>(GetDropTarget()))
        target->OnDropFiles(0, 0, files);
}

void CFrmMain::OnDropNoticeTimer(wxTimerEvent&) {
    // A status the job set meanwhile, or its end, stays.
    if (busy && statusText && statusText->GetLabel() == kDropWhileBusy)
        SetStatus(jobStatus);
}

// The commands are disabled unless usable; the checks keep an accelerator or
// a queued event from slipping through.
void CFrmMain::OnGetBank(wxCommandEvent&) {
    if (BankCommandsUsable()) {
        CPauseFlag paused(portsPaused);
        engine->GetBank();
    }
}

void CFrmMain::OnSendBank(wxCommandEvent&) {
    if (BankCommandsUsable()) {
        CPauseFlag paused(portsPaused);
        engine->SendBank(wxString());
    }
}

void CFrmMain::OnBankHistory(wxCommandEvent&) {
    CDialogBankHistory dialog(*history, BankCommandsUsable());
    const int answer = dialog.ShowModal();
    if (answer == CDialogBankHistory::kRestore && BankCommandsUsable())
        engine->RestoreBank(dialog.GetChosenId());
    File::HistoryEntry entry;
    wxString error;
    if (answer == CDialogBankHistory::kOpen &&
        history->Find(dialog.GetChosenId(), entry) == File::HistoryResult::kOk) {
        CBankView* view = CBankView::OpenCopy(this, history->PathOf(entry), entry.file, error);
        if (view)
            ConnectBankView(view);
        else
            wxMessageBox(error, "Bank History", wxOK | wxICON_ERROR, this);
    }
}

void CFrmMain::OnOpenBankFile(wxCommandEvent&) {
    wxFileDialog dialog(this, "Open bank file", bankPrompt->GetFolder(), wxString(),
                        Pexa::Bank::BankFileWildcard(), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return;
    wxString error;
    CBankView* view = CBankView::Open(this, dialog.GetPath(), error);
    if (view)
        ConnectBankView(view);
    else
        wxMessageBox(error, "Open Bank File", wxOK | wxICON_ERROR, this);
}

void CFrmMain::OpenFetchedBank() {
    if (fetchedFile.empty())
        return;
    wxString error;
    CBankView* view = CBankView::Open(this, fetchedFile, error);
    if (view)
        ConnectBankView(view);
    else
        wxMessageBox(error, "Open Bank File", wxOK | wxICON_ERROR, this);
}

void CFrmMain::ConnectBankView(CBankView* view) {
    library->RecordFile(view->GetDocument().GetPath(), view->GetDocument().GetSlots());
    view->SetHistory(history.get());
    view->SetDrumSource(this);
}

wxString CFrmMain::WhyNoDrumBank() const {
    if (busy || drumRead)
        return "A transfer is running: a bank of the drum can be read once it has ended.";
    if (!connected || !engine || !engine->GetManager())
        return "No drum is connected: its banks can be read once MIDI > Test Connection has "
               "found it.";
    return wxString();
}

DrumReadResult CFrmMain::ReadDrumBank(wxWindow* parent, int32_t bank, CBankSlots& slots,
                                      wxString& error) {
    error = WhyNoDrumBank();
    if (!error.empty())
        return DrumReadResult::kUnavailable;
    // The bank file lives only as long as this read.
    const File::TempFolder work;
    if (!work.created) {
        error = "Get Bank failed: Unable to create temp dir";
        return DrumReadResult::kFailed;
    }
    const wxString archive =
        work.path + wxFileName::GetPathSeparator() + "drum." + Pexa::Bank::kBankExtension;
    CDialogDrumRead dialog(parent ? parent : this, bank);
    drumRead = &dialog;
    drumReadMessage.clear();
    // A handshake meanwhile (the drum came back) ends the job with its engine.
    const unsigned handshake = handshakes;
    const auto manager = [this, handshake]() -> CManager* {
        return engine && handshakes == handshake ? engine->GetManager() : nullptr;
    };
    manager()->ReadBank(bank, archive);
    dialog.RunUntil([&] { return !manager() || !manager()->IsRunning(); });
    drumRead = nullptr;
    if (!manager()) {
        error = drumReadMessage.empty() ? wxString("Get Bank failed: the connection was renewed")
                                        : drumReadMessage;
        return DrumReadResult::kFailed;
    }
    const JobOutcome& outcome = manager()->GetOutcome();
    switch (outcome.result) {
    case JobResult::kCompleted:
        if (ReadBankSlots(archive, slots, error))
            return DrumReadResult::kRead;
        error = "Get Bank failed: " + error;
        return DrumReadResult::kFailed;
    case JobResult::kEmptyBank:
        // An empty bank is an answer worth comparing with.
        slots = CBankSlots();
        SetStatus(wxString::Format("Bank %d read from the drum: it holds no program.",
                                   Pexa::Bank::ShownBankNumber(bank)));
        return DrumReadResult::kRead;
    case JobResult::kCancelled:
        return DrumReadResult::kCancelled;
    default:
        error = !outcome.text.empty()      ? outcome.text
                : !drumReadMessage.empty() ? drumReadMessage
                                           : wxString("Get Bank failed: Unknown error");
        return DrumReadResult::kFailed;
    }
}

void CFrmMain::OfferRestore(const wxString& caption, const wxString& message, int32_t bank,
                            long entryId) {
    KeepOffer(bank, entryId);
    UpdateNotice();
    statusLine->ShownInBox(message);
    wxMessageDialog box(this, message, caption, wxYES_NO | wxNO_DEFAULT | wxICON_ERROR);
    box.SetYesNoLabels(
        wxString::Format("Restore Bank %d as it was", Pexa::Bank::ShownBankNumber(bank)), "Close");
    if (box.ShowModal() == wxID_YES)
        CallAfter([this, bank] { RestoreOnPress(bank); });
}

void CFrmMain::KeepOffer(int32_t bank, long entry) {
    RestoreOffer offer;
    OpenDrum(offer.input, offer.output);
    offer.bank = bank;
    offer.entry = entry;
    offers->Keep(offer);
}

void CFrmMain::RestoreOnPress(int32_t bank) {
    if (busy || !OfferHere(bank))
        return;
    Connect();
    // The handshake just started is the only one that may run it.
    restorePressed = engine != nullptr;
    pressBank = bank;
    pressHandshake = handshakes;
}

bool CFrmMain::OpenDrum(wxString& in, wxString& out) const {
    const Harl::MIDI::CStream* stream = midi ? midi->GetStream() : nullptr;
    in = stream ? stream->GetNames().inName : wxString();
    out = stream ? stream->GetNames().outName : wxString();
    return stream != nullptr;
}

const RestoreOffer* CFrmMain::OfferHere(int32_t bank) const {
    wxString in;
    wxString out;
    return OpenDrum(in, out) ? offers->Find(in, out, bank) : nullptr;
}

bool CFrmMain::CanRestore(const RestoreOffer& offer) const {
    const RestoreOffer* here = OfferHere(offer.bank);
    return connected && !busy && here != nullptr && *here == offer;
}

bool CFrmMain::ConfirmSendOverOffer(int32_t bank) {
    const RestoreOffer* offer = OfferHere(bank);
    return !offer || AskSendOverOffer(this, *offer, *history);
}

void CFrmMain::ShowRestoreOffers() {
    if (busy || offers->Empty())
        return;
    wxString in;
    wxString out;
    OpenDrum(in, out);
    CDialogRestoreOffers dialog(this, *offers, *history, in, out, BankCommandsUsable());
    const bool restore = dialog.ShowModal() == wxID_OK;
    UpdateNotice();
    if (restore)
        RestoreOnPress(dialog.GetChosen().bank);
}

void CFrmMain::MakeNotice() {
    offers = std::make_unique<CRestoreOffers>(wxConfigBase::Get(false));
    noticeText = new wxStaticText(this, wxID_ANY, wxString());
    noticeText->SetForegroundColour(*wxRED);
    noticeButton = new wxButton(this, wxID_ANY, "Restore" + wxString::FromUTF8("\xE2\x80\xA6"),
                                wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    noticeButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowRestoreOffers(); });
    UpdateNotice();
}

wxString CFrmMain::GetNoticeText() const {
    if (!noticeText || !noticeText->IsShown())
        return wxString();
    wxString text = noticeText->GetLabel();
    text.Replace("\n", " ");
    return text;
}

void CFrmMain::PlaceNotice() {
    // Below the layout's lowest controls, in the strip under the picture's line,
    // left of the button that opens a fetched bank, which sits under Cancel.
    const wxWindow* test = FindWindow(XRCID(kToolMidiTest));
    const int left = test ? test->GetPosition().x : kNoticeLeft;
    const int right = openFetched ? openFetched->GetPosition().x - kNoticeGap
                                  : GetClientSize().GetWidth() - kNoticeLeft;
    const wxSize button = noticeButton->GetBestSize();
    noticeText->SetLabel(offers->Text());
    noticeText->Wrap(std::max(right - left - button.GetWidth() - kNoticeGap, 1));
    const wxSize text = noticeText->GetBestSize();
    const int height = std::max(text.GetHeight(), button.GetHeight());
    const int top = GetClientSize().GetHeight() - kNoticeBottom - height;
    noticeText->SetSize(left, top + (height - text.GetHeight()) / 2, text.GetWidth(),
                        text.GetHeight());
    noticeButton->SetSize(left + text.GetWidth() + kNoticeGap,
                          top + (height - button.GetHeight()) / 2, button.GetWidth(),
                          button.GetHeight());
}

void CFrmMain::UpdateNotice() {
    if (!noticeText)
        return;
    const bool shown = !offers->Empty();
    noticeText->Show(shown);
    noticeButton->Show(shown);
    if (!shown)
        return;
    noticeButton->Enable(!busy);
    PlaceNotice();
}

void CFrmMain::OnMidiSetup(wxCommandEvent&) {
    SetupMidi();
}

void CFrmMain::OnTestConnection(wxCommandEvent&) {
    Connect();
}

void CFrmMain::OnCancel(wxCommandEvent&) {
    // The running job sees this at its next progress report.
    cancelRequested = true;
}

void CFrmMain::OnAbout(wxCommandEvent&) {
    const wxString text = wxString::Format(
        "%s\nVersion %s (build %d)\n\n"
        "Fetches and sends the program banks of the Bevra drum module over MIDI.\n\n"
        "Copyright (c) Brunsk. All rights reserved.",
        kAboutName, kBevraVersion, kBuild);
    wxMessageDialog box(this, text, wxString::Format("About %s", kAboutName),
                        wxOK | wxICON_INFORMATION);
    box.ShowModal();
}

void CFrmMain::OnExit(wxCommandEvent&) {
    Close();
}

bool CFrmMain::ConfirmCloseDuringSend() {
    CManager* manager = engine ? engine->GetManager() : nullptr;
    const CBankJob* job = manager ? manager->GetJob() : nullptr;
    // A Get Bank may end at once: the drum loses nothing.
    if (!job || job->GetKind() == JobKind::kGet)
        return true;
    // Nothing more is sent while the question is open, and the program under way
    // is answered before it is asked: its text stays true.
    manager->Pause();
    const wxLongLong deadline = wxGetLocalTimeMillis() + kSettleMs;
    // A signal to end the program does not wait for the drum.
    while (job->stalled == false && wxGetLocalTimeMillis() < deadline &&
           !CQuitOnSignal::Requested()) {
        // The drum's answer is a queued event; the user's input waits.
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
            loop->YieldFor(wxEVT_CATEGORY_ALL & ~wxEVT_CATEGORY_USER_INPUT);
        if (wxTheApp)
            wxTheApp->ProcessPendingEvents();
        // A failure or a port gone may have ended the job meanwhile.
        manager = engine ? engine->GetManager() : nullptr;
        job = manager ? manager->GetJob() : nullptr;
        if (!job)
            return true;
        wxMilliSleep(2);
    }
    const wxString phase = job->GetPhaseName();
    wxMessageDialog box(this,
                        phase + " is still running. If you close now, it stops here: " +
                            job->DescribeDrum() + "\n\nClose anyway?",
                        phase, wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
    // Nobody answers once a signal has asked the program to end: it closes as on Yes.
    const bool close = box.ShowModal() == wxID_YES || CQuitOnSignal::Requested();
    // The engine may have gone meanwhile (a port went away).
    manager = engine ? engine->GetManager() : nullptr;
    if (!close && manager)
        manager->Resume();
    return close;
}

void CFrmMain::KeepOfferOfClosedJob() {
    CManager* manager = engine ? engine->GetManager() : nullptr;
    if (!manager || !manager->IsRunning())
        return;
    const JobOutcome stopped = manager->CloseJob();
    if (!stopped.Restorable())
        return;
    // Shown at the next start.
    KeepOffer(stopped.undo.bank, stopped.undo.id);
}

void CFrmMain::OnClose(wxCloseEvent& event) {
    if (event.CanVeto() && !ConfirmCloseDuringSend()) {
        event.Veto();
        return;
    }
    KeepOfferOfClosedJob();
    Destroy();
}

void CFrmMain::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    if (background->IsOk())
        dc.DrawBitmap(*background, 0, 0, false);
}
