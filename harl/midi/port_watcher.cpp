#include "harl/midi/port_watcher.h"

#include "harl/midi/midi_service.h"

namespace Harl::MIDI {

bool NamesADevice(const wxString& name) {
    return !name.empty() && name != "<no name>" && name != "<Disabled>";
}

MissingPorts MissingOf(const CStream& stream) {
    const CStreamNames& names = stream.GetNames();
    MissingPorts missing;
    missing.in = NamesADevice(names.inName) && !stream.IsInputOpen();
    missing.out = NamesADevice(names.outName) && !stream.IsOutputOpen();
    return missing;
}

MissingPorts FindMissingPorts(const CStreamNames& names) {
    MissingPorts missing;
    missing.in = NamesADevice(names.inName) && FindInputDevice(names.inName) < 0;
    missing.out = NamesADevice(names.outName) && FindOutputDevice(names.outName) < 0;
    return missing;
}

namespace {

wxString PortText(const CStreamNames& names, const MissingPorts& missing, const char* what) {
    const bool in = missing.in;
    return wxString::Format("MIDI %s %s %s", in ? "in" : "out", in ? names.inName : names.outName,
                            what);
}

} // namespace

wxString NotAvailableText(const CStreamNames& names, const MissingPorts& missing) {
    return PortText(names, missing, "is not available");
}

wxString WentAwayText(const CStreamNames& names, const MissingPorts& missing) {
    return PortText(names, missing, "went away");
}

CPortMonitor::CPortMonitor(const CStreamNames& names_, MissingPorts missing_, Timing timing_)
    : names(names_), missing(missing_), timing(timing_),
      noticed(std::make_shared<std::atomic<bool>>(false)), lastListing(Clock::now()) {
    // The flag outlives the watcher, whatever the service's thread does last.
    std::shared_ptr<std::atomic<bool>> flag = noticed;
    watcher = GetMIDIService().WatchPorts([flag] { flag->store(true); });
}

CPortMonitor::~CPortMonitor() = default;

CPortMonitor::Change CPortMonitor::Poll(bool busy, Clock::time_point now) {
    if (watcher && watcher->IsServiceGone()) {
        // Its client is closed now, before anything opens a new one; from
        // here on listings tell when the service and the ports are back.
        watcher.reset();
        serviceGone = true;
        settling = false;
        lastListing = now;
        // Said even when the ports were missing already: the reason changed.
        LoseAll();
        return Change::kVanished;
    }
    if (watcher && watcher->TakeLinkLost()) {
        // Our connection is gone even if a port of the name is back already:
        // the owner reopens the ports once a listing finds them.
        settling = false;
        lastListing = now;
        return LoseAll();
    }
    if (noticed->exchange(false) && !settling) {
        settling = true;
        noticeSeen = now;
    }
    bool list = settling && now - noticeSeen >= timing.settle && now - lastListing >= timing.gap;
    if (!list && now - lastListing >= timing.retry)
        list = missing.Any() || (watcher == nullptr && !busy);
    if (!list)
        return Change::kNone;
    settling = false;
    lastListing = now;
    ++listings;
    const MissingPorts before = missing;
    missing = FindMissingPorts(names);
    if ((missing.in && !before.in) || (missing.out && !before.out))
        return Change::kVanished;
    if (before.Any() && !missing.Any()) {
        serviceGone = false;
        return Change::kBack;
    }
    return Change::kNone;
}

CPortMonitor::Change CPortMonitor::LoseAll() {
    const MissingPorts before = missing;
    missing.in = NamesADevice(names.inName);
    missing.out = NamesADevice(names.outName);
    return missing == before ? Change::kNone : Change::kVanished;
}

} // namespace Harl::MIDI
