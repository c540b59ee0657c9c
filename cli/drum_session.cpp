#include "cli/drum_session.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <wx/utils.h>

#include "cli/arguments.h"
#include "cli/console_progress.h"
#include "cli/event_loop.h"
#include "engine/engine.h"
#include "file/drum_lock.h"
#include "harl/midi/port_watcher.h"
#include "harl/midi/stream.h"
#include "harl/port/midi_link.h"
#include "harl/port/midi_settings.h"
#include "harl/port/port_midi.h"
#include "protocol/ctrl.h"
#include "protocol/request_timer.h"

namespace Cli {

namespace {

// What the settings hold for a port that the MIDI setup never stored.
const char kNeverChosen[] = "<no name>";
// Every stream posts its events to the port with this id, as the window's do.
constexpr int kStreamEventId = -1;
// A MIDI service under load can refuse a new client for a moment (JACK does): an
// empty device list or a device that does not open is tried again a few times.
constexpr int kOpenAttempts = 5;
constexpr unsigned long kRetryPauseMs = 200;
// Who holds the drum, as another program names it when it is refused.
const char kLockHolderName[] = "bevra-bank";

} // namespace

PortNames StoredPortNames() {
    Harl::Port::CMIDISettings settings;
    settings.Load();
    return {settings.inName, settings.outName};
}

wxString FindListed(const std::vector<wxString>& list, const wxString& name) {
    for (const wxString& entry : list)
        if (entry == name)
            return entry;
    for (const wxString& entry : list)
        if (entry.IsSameAs(name, false))
            return entry;
    return wxString();
}

CDrumSession::CDrumSession(CConsoleProgress& sink, ServiceBounds serviceBounds)
    : progress(sink), bounds(serviceBounds) {
}

CDrumSession::~CDrumSession() {
    monitor.reset();
    engine.reset();
    link.reset();
    // Let go of the drum once nothing of the session can talk to it.
    drumLock.reset();
}

CManager& CDrumSession::GetManager() const {
    return *engine->GetManager();
}

namespace {

std::atomic<int> abandonedCalls{0};

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What the opening thread and the session share. The thread keeps it alive, so
// a service call that returns after the session gave up finds it still there.
struct COpening {
    std::atomic<int64_t> callStart{0}; // when the service call under way began; 0: none
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    ConnectOutcome outcome;
    PortNames ports;
    std::unique_ptr<Harl::Port::CPortMIDI> port;
    std::unique_ptr<Harl::MIDI::CStream> stream;
    std::unique_ptr<Harl::MIDI::CPortMonitor> monitor;

    // Runs one call of the MIDI service, timed for the session to see.
    template <typename TCall> auto Call(TCall call) {
        callStart = NowMs();
        auto result = call();
        callStart = 0;
        return result;
    }
    // False when the session asked to stop.
    bool Pause(std::chrono::milliseconds length, const std::atomic<bool>* notice = nullptr) {
        const auto end = std::chrono::steady_clock::now() + length;
        while (!stop && std::chrono::steady_clock::now() < end) {
            if (notice != nullptr && *notice)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return !stop;
    }
};

// How often ports that are waited for are listed when the service gives no
// notice of them.
constexpr auto kWaitListing = std::chrono::seconds(2);

// Finds the named ports (waiting for them up to `wait`) and opens them; on the
// opening thread.
void OpenPorts(COpening& job, const PortNames& names, std::chrono::seconds wait) {
    const auto waitEnd = std::chrono::steady_clock::now() + wait;
    auto noticed = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<Harl::MIDI::IPortWatcher> watcher;
    for (int attempt = 1;;) {
        const bool lastAttempt = attempt == kOpenAttempts;
        const std::vector<wxString> inputs = job.Call([] { return Harl::MIDI::GetInputNames(); });
        const std::vector<wxString> outputs = job.Call([] { return Harl::MIDI::GetOutputNames(); });
        job.ports.input = FindListed(inputs, names.input);
        job.ports.output = FindListed(outputs, names.output);
        if (job.ports.input.empty() || job.ports.output.empty()) {
            if (std::chrono::steady_clock::now() < waitEnd) {
                // Powering on: the service's notice, or a listing now and then.
                // A watcher of a service that went away is closed first, so
                // that the service can be opened again when it is back.
                if (watcher && watcher->IsServiceGone())
                    watcher.reset();
                if (!watcher) {
                    watcher = job.Call([noticed] {
                        return Harl::MIDI::GetMIDIService().WatchPorts(
                            [noticed] { *noticed = true; });
                    });
                }
                *noticed = false;
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    waitEnd - std::chrono::steady_clock::now());
                if (!job.Pause(std::min<std::chrono::milliseconds>(left, kWaitListing),
                               noticed.get()))
                    return;
                continue;
            }
            if (!lastAttempt && (inputs.empty() || outputs.empty())) {
                ++attempt;
                if (!job.Pause(std::chrono::milliseconds(kRetryPauseMs)))
                    return;
                continue;
            }
            const bool in = job.ports.input.empty();
            const wxString direction = in ? "in" : "out";
            const wxString& name = in ? names.input : names.output;
            if (name.empty() || name == kNeverChosen)
                job.outcome.error = "No MIDI " + direction +
                                    " is stored: choose one in MIDI > Setup... of " +
                                    "Bevra Manager, or give --" + direction + " NAME";
            else
                job.outcome.error = "MIDI " + direction + " \"" + name +
                                    "\" is not available ('bevra-bank ports' lists the devices)";
            job.outcome.result = ConnectResult::kPortMissing;
            return;
        }
        Harl::MIDI::CStreamNames streamNames;
        streamNames.inName = job.ports.input;
        streamNames.outName = job.ports.output;
        Harl::Port::CPortMIDI* target = job.port.get();
        job.stream =
            job.Call([&] { return Harl::MIDI::CreateStream(streamNames, target, kStreamEventId); });
        if (job.stream && job.stream->IsInputOpen() && job.stream->IsOutputOpen())
            break;
        if (lastAttempt) {
            const bool in = !job.stream || !job.stream->IsInputOpen();
            job.outcome.error = wxString::Format("Unable to open MIDI %s \"%s\"", in ? "in" : "out",
                                                 in ? job.ports.input : job.ports.output);
            job.outcome.result = ConnectResult::kPortNotOpened;
            return;
        }
        ++attempt;
        job.stream.reset();
        if (!job.Pause(std::chrono::milliseconds(kRetryPauseMs)))
            return;
    }
    watcher.reset();
    Harl::MIDI::CStream& stream = *job.stream;
    job.monitor.reset(job.Call([&] {
        return new Harl::MIDI::CPortMonitor(stream.GetNames(), Harl::MIDI::MissingOf(stream));
    }));
}

} // namespace

const char* const kWaitingForService = "Waiting for the MIDI service...";

int GetAbandonedServiceCalls() {
    return abandonedCalls;
}

const char* GetConnectResultName(ConnectResult result) {
    switch (result) {
    case ConnectResult::kAccepted:
        return "accepted";
    case ConnectResult::kInterrupted:
        return "interrupted";
    case ConnectResult::kRefused:
        return "refused";
    case ConnectResult::kNoReply:
        return "no reply";
    case ConnectResult::kPortMissing:
        return "port missing";
    case ConnectResult::kPortNotOpened:
        return "port not opened";
    case ConnectResult::kServiceSilent:
        return "service silent";
    case ConnectResult::kDrumBusy:
        return "drum busy";
    case ConnectResult::kLockFailed:
        return "lock failed";
    }
    return "unknown";
}

int ExitCodeOf(ConnectResult result) {
    switch (result) {
    case ConnectResult::kAccepted:
        return kExitDone;
    case ConnectResult::kInterrupted:
    case ConnectResult::kRefused:
    case ConnectResult::kLockFailed:
        return kExitFailed;
    case ConnectResult::kDrumBusy:
        return kExitDrumBusy;
    case ConnectResult::kNoReply:
    case ConnectResult::kPortMissing:
    case ConnectResult::kPortNotOpened:
    case ConnectResult::kServiceSilent:
        return kExitNoReply;
    }
    return kExitFailed;
}

ConnectOutcome CDrumSession::Connect(const PortNames& names, std::chrono::seconds wait) {
    // Every call of the MIDI service runs on a thread of its own, so that a
    // service that does not answer cannot hold the tool.
    auto job = std::make_shared<COpening>();
    job->port = std::make_unique<Harl::Port::CPortMIDI>();
    std::thread opener([job, names, wait]() mutable {
        OpenPorts(*job, names, wait);
        job->done = true;
        job.reset();
    });
    bool noted = false;
    while (!job->done) {
        const int64_t started = job->callStart;
        const int64_t waited = started != 0 ? NowMs() - started : 0;
        if (!noted && waited >= bounds.notice.count()) {
            noted = true;
            progress.Note(kWaitingForService);
        }
        if (waited >= bounds.giveUp.count()) {
            job->stop = true;
            // The call may never return; the thread keeps what it uses.
            ++abandonedCalls;
            opener = std::thread([worker = std::move(opener)]() mutable {
                worker.join();
                --abandonedCalls;
            });
            opener.detach();
            return {ConnectResult::kServiceSilent,
                    wxString::Format("The MIDI service did not answer within %d seconds",
                                     int((bounds.giveUp.count() + 999) / 1000))};
        }
        if (GetInterrupts() > interruptsSeen)
            job->stop = true;
        RunEventsOnce();
    }
    opener.join();
    ports = job->ports;
    if (job->stop && job->outcome.Accepted() && !job->stream) {
        interruptsSeen = GetInterrupts();
        return {ConnectResult::kInterrupted, "Interrupted"};
    }
    if (!job->outcome.Accepted())
        return job->outcome;
    link = std::make_unique<Harl::Port::CMidiLink>(std::move(job->port));
    link->Use(std::move(job->stream));
    monitor = std::move(job->monitor);
    // Before the first frame: a tool refused for a drum that another job holds has
    // sent it nothing. What the drum answers that job meanwhile finds no handler
    // here and is dropped.
    drumLock = std::make_unique<File::CDrumLock>(
        ports.output, kLockHolderName,
        std::chrono::duration_cast<std::chrono::milliseconds>(lockWait), [] { RunEventsOnce(); });
    if (drumLock->Result() != File::DrumLockResult::kOk) {
        const ConnectOutcome refused = {drumLock->Result() == File::DrumLockResult::kHeld
                                            ? ConnectResult::kDrumBusy
                                            : ConnectResult::kLockFailed,
                                        drumLock->GetRefusal()};
        drumLock.reset();
        return refused;
    }
    return Handshake();
}

ConnectOutcome CDrumSession::Handshake() {
    engine = std::make_unique<CEngine>(&progress, link->GetPort());
    // The drum as its lock names it.
    engine->SetJobRecord(jobRecord, ports.output);
    const auto deadline = std::chrono::steady_clock::now() + bounds.handshake;
    // Waits for the handshake's result: a reply that is not awaited is dropped
    // and the awaited one may still come.
    bool interrupted = false;
    while (!engine->GetHandshakeResult()) {
        interrupted = GetInterrupts() > interruptsSeen;
        if (interrupted || std::chrono::steady_clock::now() > deadline)
            break;
        RunEventsOnce();
    }
    interruptsSeen = GetInterrupts();
    const std::optional<Protocol::CtrlResult> result = engine->GetHandshakeResult();
    // The session's lock covers its jobs: the manager is given no drum to lock.
    if (result == Protocol::CtrlResult::kSuccess && engine->HasManager())
        return {ConnectResult::kAccepted, wxString()};
    const wxString status = progress.TakeStatus();
    if (result == Protocol::CtrlResult::kSuccess)
        return {ConnectResult::kRefused, status};
    if (result == Protocol::CtrlResult::kNoReply)
        return {ConnectResult::kNoReply, status};
    if (interrupted)
        return {ConnectResult::kInterrupted, "Interrupted"};
    // The deadline passed with the handshake unanswered, its time-out not yet
    // seen: the same end as the time-out's.
    return {ConnectResult::kNoReply, CEngine::kNoReplyText};
}

JobOutcome CDrumSession::RunJob() {
    bool cancelAsked = false;
    while (GetManager().IsRunning()) {
        const int pressed = GetInterrupts() - interruptsSeen;
        if (pressed >= 2) {
            interruptsSeen = GetInterrupts();
            JobOutcome stopped = GetManager().CloseJob();
            engine.reset();
            progress.EndTransfer();
            progress.ClearCancel();
            stopped.result = JobResult::kCancelled;
            stopped.text =
                stopped.title + " cancelled" +
                (stopped.kind == JobKind::kGet
                     ? wxString()
                     : ". " + SendProgressText(stopped.bank, stopped.programs, stopped.written));
            progress.SetStatus(stopped.text);
            return stopped;
        }
        if (pressed == 1 && !cancelAsked) {
            cancelAsked = true;
            progress.RequestCancel();
            progress.Note("Cancelling after the program in transit; Ctrl+C again stops at once");
        }
        if (monitor && monitor->Poll(true) == Harl::MIDI::CPortMonitor::Change::kVanished)
            GetManager().AbortJob(
                Harl::MIDI::WentAwayText(monitor->GetNames(), monitor->GetMissing()));
        RunEventsOnce();
    }
    // A Cancel that came too late for the job must not cancel the next one.
    progress.ClearCancel();
    return GetManager().GetOutcome();
}

} // namespace Cli
