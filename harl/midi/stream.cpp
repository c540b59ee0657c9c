/*
 * Carries MIDI between the service's device handles and the GUI, with one CStream holding at most
 * one input and one output. Incoming messages pass from the service's thread through
 * MIDIInCallback to the stream, which queues them as events for the target. System Exclusive input
 * lands in a ring of buffers that PostSysEx renews one slot at a time. Outgoing messages travel in
 * a CMIDIBuffer, and MIDIOutCallback reports completion to OnDone, which frees the buffer or wakes
 * the waiting sender. A buffer is prepared before it is queued and unprepared before it is freed.
 */
#include "harl/midi/stream.h"

#include <cstring>
#include <mutex>
#include <new>
#include <wx/app.h>
#include <wx/log.h>

namespace Harl::MIDI {

namespace {

std::mutex sequenceLock;
int32_t lastSequence = 0;

// The bytes are packed from the low end: 0x643C90 gives status 0x90, data1 0x3C and data2 0x64.
void Unpack(uintptr_t param, uint8_t& status, uint8_t& data1, uint8_t& data2) {
    status = uint8_t(param & 0xFF);
    data1 = uint8_t((param >> 8) & 0xFF);
    data2 = uint8_t((param >> 16) & 0xFF);
}

// For long messages the parameter is the address of a MIDIHeader, whose user field leads back to
// the buffer around it.
CMIDIBuffer* BufferOf(uintptr_t param) {
    return CMIDIBuffer::FromHeader(reinterpret_cast<MIDIHeader*>(param));
}

} // namespace

int32_t NextSequence() {
    std::lock_guard<std::mutex> guard(sequenceLock);
    return ++lastSequence;
}

// The header stores the address of this object, so the buffer must stay where it was built while
// the service holds it.
CMIDIBuffer::CMIDIBuffer(uint32_t size) : block(new uint8_t[size]()) {
    header.data = block.get();
    header.bufferLength = size;
    header.user = reinterpret_cast<uintptr_t>(this);
}

// block stays null here, so destroying the buffer leaves the caller's bytes alone.
CMIDIBuffer::CMIDIBuffer(const uint8_t* bytes, uint32_t length) {
    // The service only reads an output buffer.
    header.data = const_cast<uint8_t*>(bytes);
    header.bufferLength = length;
    header.bytesRecorded = length;
    header.user = reinterpret_cast<uintptr_t>(this);
}

CMIDIBuffer* CMIDIBuffer::FromHeader(MIDIHeader* header) {
    return header != nullptr ? reinterpret_cast<CMIDIBuffer*>(header->user) : nullptr;
}

CSysExMsg::CSysExMsg(const uint8_t* data, size_t length) {
    // The length test comes before data[length - 1] is read. F0 F7 is the shortest message
    // accepted; F0 7E leaves bytes null and IsValid false.
    if (data != nullptr && length >= 2 && data[0] == 0xF0 && data[length - 1] == 0xF7)
        bytes = std::make_shared<const std::vector<uint8_t>>(data, data + length);
}

wxString GetRefusalText(uint32_t code) {
    std::string text = GetMIDIService().GetErrorText(code);
    if (text.size() > 255)
        text.resize(255);
    return text.empty() ? wxString("Unknown error") : wxString::FromUTF8(text.c_str());
}

std::unique_ptr<CMIDIIn> CMIDIIn::Open(unsigned device, MIDICallback callback, void* instance,
                                       uint32_t& code) {
    return OpenWith(&IMIDIService::OpenInput, device, callback, instance, code);
}

std::unique_ptr<CMIDIIn> CMIDIIn::Open(const wxString& name, MIDICallback callback, void* instance,
                                       uint32_t& code) {
    return OpenWith(&IMIDIService::OpenInputNamed, std::string(name.utf8_str()), callback, instance,
                    code);
}

uint32_t CMIDIIn::AddBuffer(CMIDIBuffer* buffer) {
    return handle ? handle->AddBuffer(&buffer->header) : Err::InvalParam;
}
uint32_t CMIDIIn::Start() {
    return handle ? handle->Start() : Err::InvalParam;
}

std::unique_ptr<CMIDIOut> CMIDIOut::Open(unsigned device, MIDICallback callback, void* instance,
                                         uint32_t& code) {
    return OpenWith(&IMIDIService::OpenOutput, device, callback, instance, code);
}

std::unique_ptr<CMIDIOut> CMIDIOut::Open(const wxString& name, MIDICallback callback,
                                         void* instance, uint32_t& code) {
    return OpenWith(&IMIDIService::OpenOutputNamed, std::string(name.utf8_str()), callback,
                    instance, code);
}

uint32_t CMIDIOut::LongMsg(CMIDIBuffer* buffer) {
    return handle ? handle->LongMsg(&buffer->header) : Err::InvalParam;
}

void MIDIInCallback(uint32_t message, void* instance, uintptr_t param1, uintptr_t param2) {
    auto* in = static_cast<IMIDIIn*>(instance);
    uint8_t status, data1, data2;
    // Only the short messages use these three bytes; for a long one param1 is a header address and
    // the unpacked values are ignored.
    Unpack(param1, status, data1, data2);
    const uint32_t time = uint32_t(param2);
    switch (message) {
    case Msg::InOpen:
        in->OnOpen();
        break;
    case Msg::InClose:
        in->OnClose();
        break;
    case Msg::InData:
        in->OnData(status, data1, data2, time);
        break;
    case Msg::InMoreData:
        in->OnMoreData(status, data1, data2, time);
        break;
    case Msg::InError:
        in->OnError(status, data1, data2, time);
        break;
    case Msg::InLongData:
        in->OnLongData(BufferOf(param1), time);
        break;
    case Msg::InLongError:
        in->OnLongError(BufferOf(param1), time);
        break;
    default:
        break;
    }
}

void MIDIOutCallback(uint32_t message, void* instance, uintptr_t param1, uintptr_t param2) {
    auto* out = static_cast<IMIDIOut*>(instance);
    switch (message) {
    case Msg::OutOpen:
        out->OnOpen();
        break;
    case Msg::OutClose:
        out->OnClose();
        break;
    case Msg::OutDone:
        out->OnDone(BufferOf(param1));
        break;
    case Msg::OutPositionCB:
        out->OnPositionCB(BufferOf(param1), param2);
        break;
    default:
        break;
    }
}

CStream::CStream(const CStreamNames& settings, wxEvtHandler* target_, int eventId_)
    : names{settings.inName, settings.outName}, target(target_ != nullptr ? target_ : wxTheApp),
      eventId(eventId_) {
    // A name that no device has opens nothing and is no refusal.
    if (!settings.inName.empty()) {
        uint32_t code = Err::NoError;
        // The callback casts the void pointer straight back to IMIDIIn. CStream has two bases, so
        // the pointer must be converted to that base before its type is lost.
        input = CMIDIIn::Open(settings.inName, &MIDIInCallback, static_cast<IMIDIIn*>(this), code);
        if (!input && code != Err::BadDeviceId)
            wxLogDebug("MIDI input '%s' not opened: %s", settings.inName, GetRefusalText(code));
    }
    if (!settings.outName.empty()) {
        uint32_t code = Err::NoError;
        output =
            CMIDIOut::Open(settings.outName, &MIDIOutCallback, static_cast<IMIDIOut*>(this), code);
        if (!output && code != Err::BadDeviceId)
            wxLogDebug("MIDI output '%s' not opened: %s", settings.outName, GetRefusalText(code));
    }
    if (input) {
        // Ten buffers of 2048 bytes are queued in slot order before Start, which matches
        // nextBuffer beginning at 0.
        for (std::unique_ptr<CMIDIBuffer>& slot : inputBuffers) {
            slot = std::make_unique<CMIDIBuffer>(kBufferSize);
            input->Prepare(slot.get());
            input->AddBuffer(slot.get());
        }
        input->Start();
    }
}

CStream::~CStream() {
    // Set before Reset, because Reset hands buffers back and PostSysEx would otherwise queue new
    // ones during the shutdown.
    closing = true;
    if (input) {
        // Every queued buffer comes back; the callbacks see closing and do nothing.
        input->Reset();
        for (std::unique_ptr<CMIDIBuffer>& slot : inputBuffers) {
            if (slot) {
                input->Unprepare(slot.get());
                slot.reset();
            }
        }
        input->Close();
        input.reset();
    }
    if (output) {
        // Pending sends come back through OnDone.
        output->Reset();
        output->Close();
        output.reset();
    }
}

// Takes ownership of the event. wxQueueEvent may be called from the service's thread; without a
// target, which means wxTheApp was null as well, the event is deleted here.
void CStream::Post(wxEvent* event) {
    if (target != nullptr)
        wxQueueEvent(target, event);
    else
        delete event;
}

void CStream::OnData(uint8_t status, uint8_t data1, uint8_t data2, uint32_t) {
    Post(new CEventMsg(eventId, status, data1, data2));
}

void CStream::OnMoreData(uint8_t status, uint8_t data1, uint8_t data2, uint32_t) {
    Post(new CEventMsg(eventId, status, data1, data2));
}

void CStream::OnLongData(CMIDIBuffer* buffer, uint32_t) {
    PostSysEx(buffer, true);
}

void CStream::OnLongError(CMIDIBuffer* buffer, uint32_t) {
    PostSysEx(buffer, false);
}

void CStream::PostSysEx(CMIDIBuffer* buffer, bool ok) {
    if (closing || buffer == nullptr || !input)
        return;
    // Keeps the length within the block: 3000 bytes recorded against a buffer of 2048 gives 2048.
    const uint32_t length = std::min(buffer->header.bytesRecorded, buffer->header.bufferLength);
    Post(new CEventSysEx(eventId, ok, buffer->header.data, length));
    // The input returns buffers in the order they were added: the returned one
    // is the oldest queued, in the slot at nextBuffer.
    std::unique_ptr<CMIDIBuffer>& slot = inputBuffers[nextBuffer];
    // The event above is built first, since replacing the slot frees the block its data pointer
    // refers to.
    input->Unprepare(slot.get());
    slot = std::make_unique<CMIDIBuffer>(kBufferSize);
    input->Prepare(slot.get());
    input->AddBuffer(slot.get());
    nextBuffer = (nextBuffer + 1) % kBufferCount;
}

// Blocks the caller until OnDone marks the buffer, which lives on this stack and points at the
// message's own bytes. When LongMsg refuses, no completion comes, so the wait is skipped.
void CStream::SendSysExAndWait(const CSysExMsg& message) {
    if (!output || !message.IsValid())
        return;
    CMIDIBuffer buffer(message.GetData(), message.GetLength());
    output->Prepare(&buffer);
    if (output->LongMsg(&buffer) == Err::NoError) {
        std::unique_lock<std::mutex> lock(waitMutex);
        // A completion that arrives before this line has already set the flag, and the wait then
        // returns without sleeping.
        waitDone.wait(lock, [&buffer] { return buffer.waitDone; });
    }
    output->Unprepare(&buffer);
}

int32_t CStream::SendSysEx(const CSysExMsg& message) {
    if (!output || !message.IsValid())
        return -1;
    const int32_t sequence = NextSequence();
    auto* buffer = new CMIDIBuffer(message.GetLength());
    // Set before LongMsg, as OnDone can run on the service's thread before that call returns. Once
    // the buffer is accepted OnDone may delete it, so it is not touched again here.
    buffer->ownedByStream = true;
    std::memcpy(buffer->header.data, message.GetData(), message.GetLength());
    buffer->header.bytesRecorded = message.GetLength();
    output->Prepare(buffer);
    if (output->LongMsg(buffer) != Err::NoError) {
        // Never taken, so never done: release it here. No completion follows.
        output->Unprepare(buffer);
        delete buffer;
    }
    return sequence;
}

void CStream::OnDone(CMIDIBuffer* buffer) {
    if (buffer == nullptr)
        return;
    if (buffer->ownedByStream) {
        UnprepareHeader(&buffer->header);
        delete buffer;
    } else {
        // Last touch of the buffer: once marked, the waiting sender may release it.
        {
            // The lock keeps the flag from changing between a sender's test and its sleep, which
            // would lose the wake-up.
            std::lock_guard<std::mutex> lock(waitMutex);
            buffer->waitDone = true;
        }
        // Several senders may sleep on the one condition, each testing its own buffer, so all are
        // woken.
        waitDone.notify_all();
    }
}

// A missing or refused device still yields a stream, with that direction closed; IsOpen tells
// whether either one opened.
std::unique_ptr<CStream> CreateStream(const CStreamNames& settings, wxEvtHandler* target,
                                      int eventId) {
    // Devices report refusals as codes; what is left to fail is memory.
    try {
        return std::make_unique<CStream>(settings, target, eventId);
    } catch (const std::bad_alloc&) {
        wxLogDebug("MIDI stream not created: out of memory");
        return nullptr;
    }
}

} // namespace Harl::MIDI
