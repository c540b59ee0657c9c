#pragma once
// Building blocks shared by the service backends: the queue of System
// Exclusive input buffers and the output thread that sends long messages and
// reports them done.
#include "harl/midi/midi_service.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace Harl::MIDI {

// Turns received messages into callbacks: short messages become Msg::InData,
// System Exclusive bytes fill the queued buffers in order.
class CInputQueue {
public:
    CInputQueue(MIDICallback callback, void* instance);
    CInputQueue(const CInputQueue&) = delete;
    CInputQueue& operator=(const CInputQueue&) = delete;

    uint32_t AddBuffer(MIDIHeader* header);
    void Start();
    // One received message, or one part of a long System Exclusive message.
    // Runs the callback on the calling (service) thread.
    void Deliver(const uint8_t* bytes, size_t length, uint32_t timeMs);
    // Hands every queued buffer back as Msg::InLongData.
    void Reset();
    // After Stop returns no delivery runs the callback any more.
    void Stop();

private:
    MIDIHeader* TakeBuffer();

    MIDICallback callback;
    void* instance;
    // Held while a callback runs, so that Reset and Stop wait for it.
    std::mutex deliverLock;
    std::mutex queueLock;
    std::deque<MIDIHeader*> queue;
    bool started = false;
    bool stopped = false;
    // A System Exclusive message was cut at a buffer end and goes on.
    bool inSysEx = false;
};

// The part of an input handle that is the same for every backend: its
// buffers live in a CInputQueue. A backend adds opening and Close, which
// stops the queue before it reports Msg::InClose.
class CQueuedInHandle : public IMIDIInHandle {
public:
    uint32_t AddBuffer(MIDIHeader* header) override { return queue.AddBuffer(header); }
    uint32_t Start() override {
        queue.Start();
        return Err::NoError;
    }
    uint32_t Reset() override {
        queue.Reset();
        return Err::NoError;
    }

protected:
    CQueuedInHandle(MIDICallback callback_, void* instance_)
        : callback(callback_), instance(instance_), queue(callback_, instance_) {}

    MIDICallback callback;
    void* instance;
    CInputQueue queue;
};

// Sends queued long messages one by one on a thread of its own.
class COutputQueue {
public:
    // send returns false when the service refused the bytes.
    using SendFunction = std::function<bool(const uint8_t*, size_t)>;
    COutputQueue(MIDICallback callback, void* instance, SendFunction send);
    ~COutputQueue();
    COutputQueue(const COutputQueue&) = delete;
    COutputQueue& operator=(const COutputQueue&) = delete;

    uint32_t LongMsg(MIDIHeader* header);
    // Reports every pending buffer done without sending it and waits for the
    // one being sent.
    void Reset();
    // Reset, then ends the thread.
    void Stop();

private:
    void Run();
    void ReportDone(MIDIHeader* header);

    MIDICallback callback;
    void* instance;
    SendFunction send;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<MIDIHeader*> pending;
    bool busy = false;
    bool stopping = false;
    std::thread worker;
};

} // namespace Harl::MIDI
