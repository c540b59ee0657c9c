/*
 * Moves MIDI messages between a service backend and the receiver's callback, in two independent
 * queues of caller-owned buffers. On input, Deliver runs on the service's thread and packs short
 * messages into the callback's argument, while System Exclusive bytes are copied into buffers that
 * AddBuffer queued earlier. On output, LongMsg only queues a buffer, and a worker thread sends it
 * and reports it done. A header's InQueue and Done flags swap as it enters and leaves a queue.
 */
#include "harl/midi/service_queues.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Harl::MIDI {

CInputQueue::CInputQueue(MIDICallback callback_, void* instance_)
    : callback(callback_), instance(instance_) {
}

uint32_t CInputQueue::AddBuffer(MIDIHeader* header) {
    if (header == nullptr || header->data == nullptr || header->bufferLength == 0)
        return Err::InvalParam;
    if ((header->flags & Hdr::Prepared) == 0)
        return Err::Unprepared;
    // Takes only queueLock, so a callback running under deliverLock can queue its buffer again
    // without deadlock.
    std::lock_guard<std::mutex> guard(queueLock);
    header->bytesRecorded = 0;
    header->flags = (header->flags & ~Hdr::Done) | Hdr::InQueue;
    queue.push_back(header);
    return Err::NoError;
}

void CInputQueue::Start() {
    std::lock_guard<std::mutex> guard(deliverLock);
    started = true;
}

MIDIHeader* CInputQueue::TakeBuffer() {
    std::lock_guard<std::mutex> guard(queueLock);
    if (queue.empty())
        return nullptr;
    MIDIHeader* header = queue.front();
    queue.pop_front();
    return header;
}

void CInputQueue::Deliver(const uint8_t* bytes, size_t length, uint32_t timeMs) {
    if (bytes == nullptr || length == 0)
        return;
    std::lock_guard<std::mutex> guard(deliverLock);
    if (!started || stopped)
        return;
    // A part that goes on holds data bytes, or only the end byte when the
    // message filled its buffers exactly.
    const bool sysEx = bytes[0] == 0xF0 || (inSysEx && (bytes[0] < 0x80 || bytes[0] == 0xF7));
    if (!sysEx) {
        // The status byte goes lowest: 90 3C 7F arrives as 0x7F3C90, and absent data bytes stay
        // zero.
        uintptr_t packed = bytes[0];
        if (length > 1)
            packed |= uintptr_t(bytes[1]) << 8;
        if (length > 2)
            packed |= uintptr_t(bytes[2]) << 16;
        callback(Msg::InData, instance, packed, timeMs);
        return;
    }
    // Each buffer holds one message or the next part of one: a new message
    // always starts in a fresh buffer.
    size_t offset = 0;
    // With 256-byte buffers, a 600-byte message takes three: 256, 256 and 88 bytes, each reported
    // by its own callback.
    while (offset < length) {
        MIDIHeader* header = TakeBuffer();
        if (header == nullptr) {
            // No buffer queued: the rest is lost, as with any input that
            // runs out of buffers.
            inSysEx = false;
            return;
        }
        const size_t count = std::min<size_t>(header->bufferLength, length - offset);
        std::memcpy(header->data, bytes + offset, count);
        header->bytesRecorded = uint32_t(count);
        header->flags = (header->flags & ~Hdr::InQueue) | Hdr::Done;
        offset += count;
        callback(Msg::InLongData, instance, reinterpret_cast<uintptr_t>(header), timeMs);
    }
    // Without a closing F7 the next call may carry on this message, so its leading data bytes are
    // not taken for a short message.
    inSysEx = bytes[length - 1] != 0xF7;
}

void CInputQueue::Reset() {
    std::lock_guard<std::mutex> guard(deliverLock);
    std::deque<MIDIHeader*> returned;
    {
        std::lock_guard<std::mutex> queueGuard(queueLock);
        // Emptying the queue in one swap frees queueLock before the callbacks, and a buffer they
        // queue again is not returned a second time here.
        returned.swap(queue);
    }
    inSysEx = false;
    // These headers still have the zero bytesRecorded set by AddBuffer, which marks them as
    // returned without data.
    for (MIDIHeader* header : returned) {
        header->flags = (header->flags & ~Hdr::InQueue) | Hdr::Done;
        callback(Msg::InLongData, instance, reinterpret_cast<uintptr_t>(header), 0);
    }
}

void CInputQueue::Stop() {
    std::lock_guard<std::mutex> guard(deliverLock);
    stopped = true;
}

COutputQueue::COutputQueue(MIDICallback callback_, void* instance_, SendFunction send_)
    : callback(callback_), instance(instance_), send(std::move(send_)), worker([this] { Run(); }) {
}

COutputQueue::~COutputQueue() {
    Stop();
}

uint32_t COutputQueue::LongMsg(MIDIHeader* header) {
    if (header == nullptr || (header->data == nullptr && header->bufferLength != 0))
        return Err::InvalParam;
    if ((header->flags & Hdr::Prepared) == 0)
        return Err::Unprepared;
    std::lock_guard<std::mutex> guard(lock);
    if (stopping)
        return Err::Error;
    header->flags = (header->flags & ~Hdr::Done) | Hdr::InQueue;
    pending.push_back(header);
    changed.notify_all();
    return Err::NoError;
}

void COutputQueue::ReportDone(MIDIHeader* header) {
    header->flags = (header->flags & ~Hdr::InQueue) | Hdr::Done;
    // The receiver may release the buffer: it is not touched after this.
    callback(Msg::OutDone, instance, reinterpret_cast<uintptr_t>(header), 0);
}

void COutputQueue::Run() {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        changed.wait(guard, [this] { return stopping || !pending.empty(); });
        // Stopping alone does not end the loop: a buffer accepted before the flag was set is still
        // sent and reported.
        if (pending.empty())
            return;
        MIDIHeader* header = pending.front();
        pending.pop_front();
        busy = true;
        // Sending and reporting run unlocked, so LongMsg can queue more meanwhile, even from the
        // callback.
        guard.unlock();
        // A refused send is reported done like any other: the missing reply
        // shows up at the receiver's time-out.
        send(header->data, header->bufferLength);
        ReportDone(header);
        guard.lock();
        busy = false;
        changed.notify_all();
    }
}

void COutputQueue::Reset() {
    std::deque<MIDIHeader*> returned;
    {
        std::unique_lock<std::mutex> guard(lock);
        returned.swap(pending);
        // Only the worker clears busy, so calling Reset from its callback would wait forever.
        changed.wait(guard, [this] { return !busy; });
    }
    for (MIDIHeader* header : returned)
        ReportDone(header);
}

void COutputQueue::Stop() {
    Reset();
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
        changed.notify_all();
    }
    // A second Stop, such as the destructor's after an explicit one, finds the thread already
    // joined.
    if (worker.joinable())
        worker.join();
}

} // namespace Harl::MIDI
