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

// Callback message codes.
enum : uint32_t {
    MIM_OPEN = 0x3C1,
    MIM_CLOSE = 0x3C2,
    MIM_DATA = 0x3C3,
    MIM_LONGDATA = 0x3C4,
    MIM_ERROR = 0x3C5,
    MIM_LONGERROR = 0x3C6,
    MOM_OPEN = 0x3C7,
    MOM_CLOSE = 0x3C8,
    MOM_DONE = 0x3C9,
    MOM_POSITIONCB = 0x3CA,
    MIM_MOREDATA = 0x3CC,
};

// Header flags.
enum : uint32_t {
    MHDR_DONE = 0x1,
    MHDR_PREPARED = 0x2,
    MHDR_INQUEUE = 0x4,
};

// Service result codes; 0 is success.
enum : uint32_t {
    MMSYSERR_NOERROR = 0,
    MMSYSERR_ERROR = 1,
    MMSYSERR_BADDEVICEID = 2,
    MMSYSERR_NODRIVER = 6,
    MMSYSERR_INVALPARAM = 11,
    MIDIERR_UNPREPARED = 64,
    MIDIERR_STILLPLAYING = 65,
};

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

// An open input. Queued buffers come back exactly once, as MIM_LONGDATA or
// MIM_LONGERROR, in the order of queuing, each holding at most one System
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

// An open output. Each long message is reported done once (MOM_DONE, with the
// MHDR_DONE flag set first) on a thread of the service.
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

// Buffer preparation is bookkeeping of the header only.
uint32_t PrepareHeader(MIDIHeader* header);
uint32_t UnprepareHeader(MIDIHeader* header);

} // namespace Harl::MIDI
