#pragma once
// Watching the drum's two ports: the service's own notices of ports coming and
// going where it gives them, one listing every few seconds where it does not.
// Shared by the window and the command-line tool; GUI-free.
#include "harl/midi/device_names.h"
#include "harl/midi/midi_service.h"
#include "harl/midi/stream.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <wx/string.h>

namespace Harl::MIDI {

// Whether `name` stands for a device: the empty name and the settings'
// placeholders ("<no name>", "<Disabled>") leave a direction closed on purpose.
bool NamesADevice(const wxString& name);

// The directions of a pair of names whose device is not there (or not open).
struct MissingPorts {
    bool in = false;
    bool out = false;
    bool Any() const { return in || out; }
    bool operator==(const MissingPorts& other) const { return in == other.in && out == other.out; }
};

// What a stream could not open of the names it was made with.
MissingPorts MissingOf(const CStream& stream);
// One listing of each direction that names a device.
MissingPorts FindMissingPorts(const CStreamNames& names);

// "MIDI in NAME is not available", for the first missing direction.
wxString NotAvailableText(const CStreamNames& names, const MissingPorts& missing);
// "MIDI out NAME went away", for the first missing direction.
wxString WentAwayText(const CStreamNames& names, const MissingPorts& missing);

// Follows two named ports from the owner's own loop: Poll, called often,
// lists the ports only after a notice of the service (at most once a gap),
// every retry interval while a port is missing, and every retry interval when
// the service gives no notices and no transfer runs.
class CPortMonitor {
public:
    using Clock = std::chrono::steady_clock;
    struct Timing {
        // A burst of notices (a device brings several ports) is listed once.
        std::chrono::milliseconds settle{300};
        // Notices never cause more than one listing in this time.
        std::chrono::milliseconds gap{2000};
        std::chrono::milliseconds retry{3000};
    };
    enum class Change {
        kNone,
        // a port that was there went away, or our connection to it, or the
        // whole service; GetMissing says which
        kVanished,
        kBack, // every missing port is there again
    };

    // `missing` is what is missing now (as the stream found it).
    CPortMonitor(const CStreamNames& watched, MissingPorts missingNow, Timing timing);
    CPortMonitor(const CStreamNames& watched, MissingPorts missingNow)
        : CPortMonitor(watched, missingNow, Timing{}) {}
    ~CPortMonitor();
    CPortMonitor(const CPortMonitor&) = delete;
    CPortMonitor& operator=(const CPortMonitor&) = delete;

    Change Poll(bool busy, Clock::time_point now = Clock::now());

    const MissingPorts& GetMissing() const { return missing; }
    const CStreamNames& GetNames() const { return names; }
    // Whether the service gives notices (otherwise the monitor polls).
    bool IsNotified() const { return watcher != nullptr; }
    // How many listings Poll has made.
    int GetListings() const { return listings; }
    // Whether the MIDI service itself went away (until the ports are back).
    bool IsServiceGone() const { return serviceGone; }

private:
    // Every watched port counts as missing.
    Change LoseAll();

    CStreamNames names;
    MissingPorts missing;
    Timing timing;
    std::shared_ptr<std::atomic<bool>> noticed;
    std::unique_ptr<IPortWatcher> watcher;
    Clock::time_point lastListing;
    Clock::time_point noticeSeen;
    bool settling = false;
    bool serviceGone = false;
    int listings = 0;
};

} // namespace Harl::MIDI
