#include "cli/drum_session.h"

#include <chrono>
#include <wx/utils.h>

#include "cli/arguments.h"
#include "cli/console_progress.h"
#include "cli/event_loop.h"
#include "engine/engine.h"
#include "harl/midi/stream.h"
#include "harl/port/midi_settings.h"
#include "harl/port/port_midi.h"
#include "protocol/ctrl.h"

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
// Both queries of the handshake may run into their time-out; beyond that
// nothing more can come.
constexpr auto kHandshakeDeadline =
    std::chrono::milliseconds(2 * Protocol::CCtrl::kTimeoutMs + 1000);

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

CDrumSession::CDrumSession(CConsoleProgress& sink) : progress(sink) {
}

CDrumSession::~CDrumSession() {
    engine.reset();
    if (port)
        port->SetStream(nullptr);
    stream.reset();
    port.reset();
}

CManager& CDrumSession::GetManager() const {
    return *engine->GetManager();
}

int CDrumSession::Connect(const PortNames& names, wxString& error) {
    port = std::make_unique<Harl::Port::CPortMIDI>();
    for (int attempt = 1;; ++attempt) {
        const bool lastAttempt = attempt == kOpenAttempts;
        const std::vector<wxString> inputs = Harl::MIDI::GetInputNames();
        const std::vector<wxString> outputs = Harl::MIDI::GetOutputNames();
        ports.input = FindListed(inputs, names.input);
        ports.output = FindListed(outputs, names.output);
        if (ports.input.empty() || ports.output.empty()) {
            if (!lastAttempt && (inputs.empty() || outputs.empty())) {
                wxMilliSleep(kRetryPauseMs);
                continue;
            }
            const bool in = ports.input.empty();
            const wxString direction = in ? "in" : "out";
            const wxString& name = in ? names.input : names.output;
            if (name.empty() || name == kNeverChosen)
                error = "No MIDI " + direction + " is stored: choose one in MIDI > Setup... of " +
                        "Bevra Manager, or give --" + direction + " NAME";
            else
                error = "MIDI " + direction + " \"" + name +
                        "\" is not available ('bevra-bank ports' lists the devices)";
            return kExitNoReply;
        }
        Harl::MIDI::CStreamNames streamNames;
        streamNames.inName = ports.input;
        streamNames.outName = ports.output;
        stream.reset(Harl::MIDI::CreateStream(streamNames, port.get(), kStreamEventId));
        if (stream && stream->IsInputOpen() && stream->IsOutputOpen())
            break;
        if (lastAttempt) {
            const bool in = !stream || !stream->IsInputOpen();
            error = wxString::Format("Unable to open MIDI %s \"%s\"", in ? "in" : "out",
                                     in ? ports.input : ports.output);
            return kExitNoReply;
        }
        stream.reset();
        wxMilliSleep(kRetryPauseMs);
    }
    port->SetStream(stream.get());

    engine = std::make_unique<CEngine>(&progress, port.get(), wxString());
    const auto deadline = std::chrono::steady_clock::now() + kHandshakeDeadline;
    // An unexpected reply (result 1) does not end the handshake: the awaited one
    // may still come.
    for (;;) {
        const int32_t result = engine->GetHandshakeResult();
        if (result == Protocol::kCtrlSuccess || result == Protocol::kCtrlNoReply)
            break;
        if (GetInterrupts() > interruptsSeen || std::chrono::steady_clock::now() > deadline)
            break;
        RunEventsOnce();
    }
    interruptsSeen = GetInterrupts();
    const int32_t result = engine->GetHandshakeResult();
    if (result == Protocol::kCtrlSuccess && engine->HasManager())
        return kExitDone;
    const wxString status = progress.TakeStatus();
    if (result == Protocol::kCtrlSuccess || result == Protocol::kCtrlUnexpected) {
        error = status;
        return kExitFailed;
    }
    if (result == Protocol::kCtrlNoReply) {
        error = status;
        return kExitNoReply;
    }
    error = "Interrupted";
    return kExitFailed;
}

CManager::JobResult CDrumSession::RunJob(const wxString& title) {
    bool cancelAsked = false;
    while (GetManager().IsRunning()) {
        const int pressed = GetInterrupts() - interruptsSeen;
        if (pressed >= 2) {
            interruptsSeen = GetInterrupts();
            const wxString sent = GetManager().GetSendProgress();
            engine.reset();
            progress.EndTransfer();
            progress.ClearCancel();
            progress.SetStatus(title + " cancelled" + (sent.empty() ? wxString() : ". " + sent));
            return CManager::JobResult::kCancelled;
        }
        if (pressed == 1 && !cancelAsked) {
            cancelAsked = true;
            progress.RequestCancel();
            progress.Note("Cancelling after the program in transit; Ctrl+C again stops at once");
        }
        RunEventsOnce();
    }
    // A Cancel that came too late for the job must not cancel the next one.
    progress.ClearCancel();
    return GetManager().GetLastResult();
}

} // namespace Cli
