#pragma once
// The tool's connection to the drum, made as the window makes its own: a MIDI
// stream on the chosen ports, the MIDI port over it and a connection engine
// that runs the handshake and, once the drum is accepted, holds the bank
// manager. Jobs run on that manager.
#include <chrono>
#include <memory>
#include <vector>
#include <wx/string.h>

#include "manager/manager.h"
#include "protocol/request_timer.h"

class CEngine;
class IJobRecord;

namespace File {
class CDrumLock;
} // namespace File

namespace Harl::MIDI {
class CPortMonitor;
} // namespace Harl::MIDI
namespace Harl::Port {
class CMidiLink;
} // namespace Harl::Port

namespace Cli {

class CConsoleProgress;

struct PortNames {
    wxString input;
    wxString output;
};

// The names stored by the window's MIDI setup.
PortNames StoredPortNames();

// The entry of `list` that `name` stands for, as the setup dialog preselects
// it: the same text, else the first that differs only in letter case; empty
// when there is none.
wxString FindListed(const std::vector<wxString>& list, const wxString& name);

// How long the tool lets the MIDI service keep it waiting in one call (listing
// or opening ports): a note after `notice`, and it gives up after `giveUp`. And
// how long the drum may leave the handshake unanswered: both its queries may run
// into their time-out, and on its own clock, for time-outs that never fire (a
// toolkit whose timers do not run).
struct ServiceBounds {
    std::chrono::milliseconds notice{3000};
    std::chrono::milliseconds giveUp{15000};
    std::chrono::milliseconds handshake{2 * Protocol::kReplyTimeoutMs + 1000};
};

// The note printed once when the MIDI service keeps the tool waiting.
extern const char* const kWaitingForService;

// Threads still inside a MIDI service call that the tool gave up on.
int GetAbandonedServiceCalls();

// How a Connect ended.
enum class ConnectResult {
    kAccepted,      // the drum was accepted: its manager is ready
    kInterrupted,   // Ctrl+C, or the handshake ended without an answer to it
    kRefused,       // the drum answered but was not accepted
    kNoReply,       // the drum did not answer the handshake
    kPortMissing,   // a port is not listed, or none is stored
    kPortNotOpened, // a listed port did not open
    kServiceSilent, // the MIDI service did not answer in time
    kDrumBusy,      // another bank job holds the drum: nothing was sent to it
    kLockFailed,    // the drum's lock file could not be made: nothing was sent to it
};

// The result's name, for logs and test output.
const char* GetConnectResultName(ConnectResult result);
// The tool's exit code for a Connect that ended with `result`.
int ExitCodeOf(ConnectResult result);

struct ConnectOutcome {
    ConnectResult result = ConnectResult::kAccepted;
    // Why the drum was not accepted, as the tool prints it; empty when it was.
    wxString error;

    bool Accepted() const { return result == ConnectResult::kAccepted; }
    int ExitCode() const { return ExitCodeOf(result); }
};

class CDrumSession {
public:
    explicit CDrumSession(CConsoleProgress& progress, ServiceBounds bounds = ServiceBounds());
    // The engine goes first (a running job ends silently, its work folder
    // removed), then the stream, then the port.
    ~CDrumSession();
    CDrumSession(const CDrumSession&) = delete;
    CDrumSession& operator=(const CDrumSession&) = delete;

    // Opens the ports, takes the drum's lock (CDrumLock, waiting up to the lock
    // wait) and runs the handshake until it has an outcome. Unless the drum was
    // accepted, the outcome's error has the reason (the window's status text for a
    // handshake that failed). Missing ports are waited for up to `waitForPorts`. A
    // MIDI service that does not answer ends it after the bounds' giveUp. The lock
    // is held until the session ends, so that every job of the session has the
    // drum to itself; a drum held by another job is sent nothing at all.
    ConnectOutcome Connect(const PortNames& names,
                           std::chrono::seconds waitForPorts = std::chrono::seconds(0));

    // The engine of the last Connect; null before.
    CEngine* GetEngine() const { return engine.get(); }
    // The bank manager of an accepted drum.
    CManager& GetManager() const;
    // How long Connect waits for another job on the drum to end.
    void SetLockWait(std::chrono::seconds wait) { lockWait = wait; }
    const PortNames& GetPorts() const { return ports; }
    // Where the jobs of the session are recorded, naming the drum by its MIDI
    // output port (IJobRecord); not owned. Before Connect.
    void SetJobRecord(IJobRecord* record) { jobRecord = record; }

    // Runs the job just started on the manager until it ends. The first Ctrl+C
    // cancels it as the window's Cancel does (after the program in transit); a
    // second stops at once: the engine goes, and with it the job and its work
    // folder, and the status says "<title> cancelled". A port that goes away
    // ends it as failed: "MIDI out NAME went away".
    // The job's outcome; the manager may be gone after a second Ctrl+C.
    JobOutcome RunJob();

private:
    // Runs the handshake on the opened ports until it has an outcome, as Connect
    // gives it.
    ConnectOutcome Handshake();

    CConsoleProgress& progress;
    ServiceBounds bounds;
    PortNames ports;
    std::unique_ptr<Harl::Port::CMidiLink> link;
    std::unique_ptr<Harl::MIDI::CPortMonitor> monitor;
    std::unique_ptr<CEngine> engine;
    std::unique_ptr<File::CDrumLock> drumLock;
    int interruptsSeen = 0;
    std::chrono::seconds lockWait{0};
    IJobRecord* jobRecord = nullptr;
};

} // namespace Cli
