#pragma once
// The MIDI service layer: exactly what the MIDI stream needs from the operating
// system's MIDI service. Devices are listed by index with a product name; an
// opened device reports everything through one callback function that runs on
// a thread of the service, with the message codes below.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Harl::MIDI {

// The codes have the values of the Windows multimedia MIDI service, under names
// of their own: <mmsystem.h> defines its names as macros.

// Callback message codes.
namespace Msg {
enum : uint32_t {
    InOpen = 0x3C1,
    InClose = 0x3C2,
    InData = 0x3C3,
    InLongData = 0x3C4,
    InError = 0x3C5,
    InLongError = 0x3C6,
    OutOpen = 0x3C7,
    OutClose = 0x3C8,
    OutDone = 0x3C9,
    OutPositionCB = 0x3CA,
    InMoreData = 0x3CC,
};
} // namespace Msg

// Header flags.
namespace Hdr {
enum : uint32_t {
    Done = 0x1,
    Prepared = 0x2,
    InQueue = 0x4,
};
} // namespace Hdr

// Service result codes; 0 is success.
namespace Err {
enum : uint32_t {
    NoError = 0,
    Error = 1,
    BadDeviceId = 2,
    NoDriver = 6,
    InvalParam = 11,
    Unprepared = 64,
    StillPlaying = 65,
};
} // namespace Err

// One buffer of long (System Exclusive) data. The service never copies the
// data block: it must stay valid until the buffer comes back.
struct MIDIHeader {
    uint8_t* data = nullptr;
    uint32_t bufferLength = 0;
    uint32_t bytesRecorded = 0;
    uintptr_t user = 0;
    uint32_t flags = 0;
};

// message, instance given at opening, two message parameters.
using MIDICallback = void (*)(uint32_t message, void* instance, uintptr_t param1, uintptr_t param2);

// An open input. Queued buffers come back exactly once, as Msg::InLongData or
// Msg::InLongError, in the order of queuing, each holding at most one System
// Exclusive message or the next part of one.
class IMIDIInHandle {
public:
    virtual ~IMIDIInHandle() = default;
    virtual uint32_t AddBuffer(MIDIHeader* header) = 0;
    virtual uint32_t Start() = 0;
    // Returns every queued buffer through the callback; no callback of this
    // input runs any more once Reset has returned, except those it makes itself.
    virtual uint32_t Reset() = 0;
    virtual uint32_t Close() = 0;
};

// An open output. Each long message is reported done once (Msg::OutDone, with the
// Hdr::Done flag set first) on a thread of the service.
class IMIDIOutHandle {
public:
    virtual ~IMIDIOutHandle() = default;
    virtual uint32_t LongMsg(MIDIHeader* header) = 0;
    // Pending buffers are reported done before Reset returns.
    virtual uint32_t Reset() = 0;
    virtual uint32_t Close() = 0;
};

// Watches the service's ports for as long as it lives; its notice is not
// called any more once the destructor has returned.
class IPortWatcher {
public:
    virtual ~IPortWatcher() = default;
    // Whether the service itself went away; the watcher then sees nothing more.
    virtual bool IsServiceGone() const { return false; }
    // Whether a connection of one of this program's ports was broken since
    // the last call: a device that went and came back under the same name is
    // a new port that the old connection does not reach.
    virtual bool TakeLinkLost() { return false; }
};

class IMIDIService {
public:
    virtual ~IMIDIService() = default;
    virtual unsigned GetInputCount() = 0;
    virtual std::string GetInputName(unsigned index) = 0;
    virtual unsigned GetOutputCount() = 0;
    virtual std::string GetOutputName(unsigned index) = 0;
    // On failure the result is a service code and handle stays empty.
    virtual uint32_t OpenInput(unsigned index, MIDICallback callback, void* instance,
                               std::unique_ptr<IMIDIInHandle>& handle) = 0;
    virtual uint32_t OpenOutput(unsigned index, MIDICallback callback, void* instance,
                                std::unique_ptr<IMIDIOutHandle>& handle) = 0;
    // Opens the device listed under `name` (a name as GetInputName or
    // GetOutputName gives it); Err::BadDeviceId when no device has that name.
    // A service whose every listing costs a client lists and opens with one.
    virtual uint32_t OpenInputNamed(const std::string& name, MIDICallback callback, void* instance,
                                    std::unique_ptr<IMIDIInHandle>& handle);
    virtual uint32_t OpenOutputNamed(const std::string& name, MIDICallback callback, void* instance,
                                     std::unique_ptr<IMIDIOutHandle>& handle);
    // Text of a result code; empty when the service has none.
    virtual std::string GetErrorText(uint32_t code) = 0;
    // A watcher that calls `changed` (on a thread of the service) when ports
    // come or go; null when the service gives no such notices.
    virtual std::unique_ptr<IPortWatcher> WatchPorts(std::function<void()> changed) {
        (void)changed;
        return nullptr;
    }
};

// The service in use: the RtMidi service unless a test installed another.
IMIDIService& GetMIDIService();
// Installs a service (not owned); null goes back to the default one.
void SetMIDIService(IMIDIService* service);

// What one try at opening a client of the MIDI service came to.
enum class ClientOpen {
    kSettled,   // opened, or refused for good (a device that is not listed)
    kRefused,   // the service is there and refused: a busy one takes a later try
    kNoService, // no service runs: another try now would find none either
};

// A busy service refuses a new client now and then. Runs `attempt` up to five
// times over about a second while the service refuses; once when no service
// runs, and once on a thread that never waits for the service. Returns what
// the last try came to.
ClientOpen RetryClientOpen(const std::function<ClientOpen()>& attempt);

// The calling thread never waits for the MIDI service: a window's thread,
// which must stay responsive. Whatever did not open is looked for again by
// the port monitor.
void NeverWaitForServiceOnThisThread();

// Buffer preparation is bookkeeping of the header only.
uint32_t PrepareHeader(MIDIHeader* header);
uint32_t UnprepareHeader(MIDIHeader* header);

} // namespace Harl::MIDI
