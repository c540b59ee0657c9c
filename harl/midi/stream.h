#pragma once
// The MIDI stream: one input and one output device chosen by product name.
// Everything the service reports on its own thread becomes an event posted to
// the target, to be handled on the GUI thread.
#include "harl/midi/device_names.h"
#include "harl/midi/midi_events.h"
#include "harl/midi/midi_service.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>
#include <wx/event.h>
#include <wx/string.h>

namespace Harl::MIDI {

// The device names a stream is opened with; the port settings extend it.
struct CStreamNames {
    wxString inName;
    wxString outName;
};

// A service buffer and the stream's own fields.
class CMIDIBuffer {
public:
    // A buffer with a data block of its own.
    explicit CMIDIBuffer(uint32_t size);
    // A buffer over the caller's bytes, which must outlive it.
    CMIDIBuffer(const uint8_t* bytes, uint32_t length);
    CMIDIBuffer(const CMIDIBuffer&) = delete;
    CMIDIBuffer& operator=(const CMIDIBuffer&) = delete;

    static CMIDIBuffer* FromHeader(MIDIHeader* header);

    MIDIHeader header;
    bool ownedByStream = false;
    // Set last by the completion of a waiting send, under the stream's waitMutex.
    bool waitDone = false;

private:
    std::unique_ptr<uint8_t[]> block;
};

// A System Exclusive message handed to the stream. Holds a copy of the bytes
// only when they start with 0xF0 and end with 0xF7; copies share the bytes.
class CSysExMsg {
public:
    CSysExMsg(const uint8_t* bytes, size_t length);
    bool IsValid() const { return bytes != nullptr; }
    const uint8_t* GetData() const { return bytes ? bytes->data() : nullptr; }
    uint32_t GetLength() const { return bytes ? uint32_t(bytes->size()) : 0; }

private:
    std::shared_ptr<const std::vector<uint8_t>> bytes;
};

// The service's text for the code of a device it refused to open, "Unknown
// error" when it has none.
wxString GetRefusalText(uint32_t code);

// What an open input and an open output share: the service's handle, buffer
// preparation, Reset and Close. TDevice is the device class.
template <typename TDevice, typename THandle> class CMIDIDevice {
public:
    CMIDIDevice(const CMIDIDevice&) = delete;
    CMIDIDevice& operator=(const CMIDIDevice&) = delete;

    uint32_t Prepare(CMIDIBuffer* buffer) { return PrepareHeader(&buffer->header); }
    uint32_t Unprepare(CMIDIBuffer* buffer) { return UnprepareHeader(&buffer->header); }
    uint32_t Reset() { return handle ? handle->Reset() : Err::InvalParam; }
    uint32_t Close() {
        if (!handle)
            return Err::NoError;
        const uint32_t result = handle->Close();
        handle.reset();
        return result;
    }

protected:
    explicit CMIDIDevice(std::unique_ptr<THandle> opened) : handle(std::move(opened)) {}
    ~CMIDIDevice() { Close(); }

    // Opens the device `which` (an index or a name) through the service's open
    // call `open` for the device's direction; null with the service's code in
    // `code` when it refuses.
    template <typename TOpen, typename TWhich>
    static std::unique_ptr<TDevice> OpenWith(TOpen open, const TWhich& which, MIDICallback callback,
                                             void* instance, uint32_t& code) {
        std::unique_ptr<THandle> opened;
        RetryClientOpen([&] {
            opened.reset();
            code = (GetMIDIService().*open)(which, callback, instance, opened);
            if (code == Err::NoError && !opened)
                code = Err::Error;
            // A device that is not listed stays missing however often it is asked.
            if (code == Err::NoError || code == Err::BadDeviceId)
                return ClientOpen::kSettled;
            return code == Err::NoDriver ? ClientOpen::kNoService : ClientOpen::kRefused;
        });
        if (code != Err::NoError)
            return nullptr;
        return std::unique_ptr<TDevice>(new TDevice(std::move(opened)));
    }

    std::unique_ptr<THandle> handle;
};

// An open input device.
class CMIDIIn : public CMIDIDevice<CMIDIIn, IMIDIInHandle> {
public:
    // Null, with the service's code in `code`, when the service refuses.
    static std::unique_ptr<CMIDIIn> Open(unsigned device, MIDICallback callback, void* instance,
                                         uint32_t& code);
    // The same for the device listed under `name`; Err::BadDeviceId when none is.
    static std::unique_ptr<CMIDIIn> Open(const wxString& name, MIDICallback callback,
                                         void* instance, uint32_t& code);
    // An input over a handle that the service opened.
    explicit CMIDIIn(std::unique_ptr<IMIDIInHandle> opened) : CMIDIDevice(std::move(opened)) {}

    uint32_t AddBuffer(CMIDIBuffer* buffer);
    uint32_t Start();
};

// An open output device.
class CMIDIOut : public CMIDIDevice<CMIDIOut, IMIDIOutHandle> {
public:
    // Null, with the service's code in `code`, when the service refuses.
    static std::unique_ptr<CMIDIOut> Open(unsigned device, MIDICallback callback, void* instance,
                                          uint32_t& code);
    // The same for the device listed under `name`; Err::BadDeviceId when none is.
    static std::unique_ptr<CMIDIOut> Open(const wxString& name, MIDICallback callback,
                                          void* instance, uint32_t& code);
    // An output over a handle that the service opened.
    explicit CMIDIOut(std::unique_ptr<IMIDIOutHandle> opened) : CMIDIDevice(std::move(opened)) {}

    uint32_t LongMsg(CMIDIBuffer* buffer);
};

// What the input callback function reaches, on the service's thread.
class IMIDIIn {
public:
    virtual ~IMIDIIn() = default;
    virtual void OnOpen() = 0;
    virtual void OnClose() = 0;
    virtual void OnData(uint8_t status, uint8_t data1, uint8_t data2, uint32_t time) = 0;
    virtual void OnMoreData(uint8_t status, uint8_t data1, uint8_t data2, uint32_t time) = 0;
    virtual void OnError(uint8_t status, uint8_t data1, uint8_t data2, uint32_t time) = 0;
    virtual void OnLongData(CMIDIBuffer* buffer, uint32_t time) = 0;
    virtual void OnLongError(CMIDIBuffer* buffer, uint32_t time) = 0;
};

// What the output callback function reaches, on the service's thread.
class IMIDIOut {
public:
    virtual ~IMIDIOut() = default;
    virtual void OnClose() = 0;
    virtual void OnDone(CMIDIBuffer* buffer) = 0;
    virtual void OnOpen() = 0;
    virtual void OnPositionCB(CMIDIBuffer* buffer, uintptr_t parameter) = 0;
};

// The callback functions registered with the service.
void MIDIInCallback(uint32_t message, void* instance, uintptr_t param1, uintptr_t param2);
void MIDIOutCallback(uint32_t message, void* instance, uintptr_t param1, uintptr_t param2);

class CStream : public IMIDIIn, public IMIDIOut {
public:
    static constexpr int kBufferCount = 10;
    static constexpr uint32_t kBufferSize = 2048;

    // Opens the devices named in settings; a name that matches no device, or
    // a device the service refuses, leaves that direction closed. A null
    // target stands for the application object.
    CStream(const CStreamNames& settings, wxEvtHandler* target, int eventId);
    ~CStream() override;
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    bool IsOpen() const { return input != nullptr || output != nullptr; }
    bool IsInputOpen() const { return input != nullptr; }
    bool IsOutputOpen() const { return output != nullptr; }
    // The names the stream was made with, whether they opened or not.
    const CStreamNames& GetNames() const { return names; }

    // Returns when the output has taken the message.
    void SendSysExAndWait(const CSysExMsg& message);
    // Returns the send's sequence number, or -1 when nothing is sent (no
    // output open, or a message without bytes).
    int32_t SendSysEx(const CSysExMsg& message);

private:
    void OnOpen() override {}
    void OnClose() override {}
    void OnData(uint8_t status, uint8_t data1, uint8_t data2, uint32_t time) override;
    void OnMoreData(uint8_t status, uint8_t data1, uint8_t data2, uint32_t time) override;
    void OnError(uint8_t, uint8_t, uint8_t, uint32_t) override {}
    void OnLongData(CMIDIBuffer* buffer, uint32_t time) override;
    void OnLongError(CMIDIBuffer* buffer, uint32_t time) override;
    void OnDone(CMIDIBuffer* buffer) override;
    void OnPositionCB(CMIDIBuffer*, uintptr_t) override {}

    void PostSysEx(CMIDIBuffer* buffer, bool ok);
    void Post(wxEvent* event);

    CStreamNames names;
    std::unique_ptr<CMIDIIn> input;
    std::unique_ptr<CMIDIOut> output;
    std::array<std::unique_ptr<CMIDIBuffer>, kBufferCount> inputBuffers;
    uint32_t nextBuffer = 0;
    wxEvtHandler* target;
    int eventId;
    std::atomic<bool> closing{false};
    // A waiting send sleeps on this until OnDone marks its buffer.
    std::mutex waitMutex;
    std::condition_variable waitDone;
};

// A new stream; null only when the construction fails for a reason other
// than a device (memory running out).
std::unique_ptr<CStream> CreateStream(const CStreamNames& settings, wxEvtHandler* target,
                                      int eventId);

// Next number of the process-wide send sequence; the first is 1.
int32_t NextSequence();

} // namespace Harl::MIDI
