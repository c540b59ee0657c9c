/*
 * Plays a MIDI service without hardware: the device lists are plain vectors of names, sent
 * messages are recorded and received ones are injected by the caller. OpenInput and OpenOutput
 * hand out handles that report opening and closing through the callback; an input also registers
 * its queue, which is where Inject finds it. The lists, counters and sent messages are guarded by
 * lock, the open queues by inputsLock and the gate that holds up opens by blockLock. Handles and
 * watchers refer to the service, so it must outlive them.
 */
#include "harl/midi/fake_service.h"

#include "harl/midi/service_queues.h"

#include <algorithm>

namespace Harl::MIDI {

class CFakeIn : public CQueuedInHandle {
public:
    CFakeIn(CFakeService& service_, MIDICallback callback_, void* instance_)
        : CQueuedInHandle(callback_, instance_), service(service_) {}
    // Covers a handle that is dropped while open; after an explicit Close this does nothing, so
    // InClose is reported once.
    ~CFakeIn() override { Close(); }

    CInputQueue& GetQueue() { return queue; }
    uint32_t Close() override {
        if (closed)
            return Err::NoError;
        closed = true;
        queue.Stop();
        // Waits for inputsLock, so an Inject in progress finishes before the queue can go away.
        // Closing an input on the thread that is inside Inject would take that lock twice.
        service.Detach(&queue);
        callback(Msg::InClose, instance, 0, 0);
        return Err::NoError;
    }

private:
    CFakeService& service;
    bool closed = false;
};

class CFakeOut : public IMIDIOutHandle {
public:
    // The queue gets a function that hands each message to the service's Send, where it is
    // recorded or made to fail.
    CFakeOut(CFakeService& service_, MIDICallback callback_, void* instance_)
        : callback(callback_), instance(instance_),
          queue(callback_, instance_, [&service_](const uint8_t* data, size_t length) {
              return service_.Send(data, length);
          }) {}
    ~CFakeOut() override { Close(); }

    uint32_t LongMsg(MIDIHeader* header) override { return queue.LongMsg(header); }
    uint32_t Reset() override {
        queue.Reset();
        return Err::NoError;
    }
    uint32_t Close() override {
        if (closed)
            return Err::NoError;
        closed = true;
        queue.Stop();
        callback(Msg::OutClose, instance, 0, 0);
        return Err::NoError;
    }

private:
    MIDICallback callback;
    void* instance;
    COutputQueue queue;
    bool closed = false;
};

class CFakeWatcher : public IPortWatcher {
public:
    CFakeWatcher(CFakeService& service_, int id_) : service(service_), id(id_) {}
    ~CFakeWatcher() override { service.Unwatch(id); }

private:
    CFakeService& service;
    int id;
};

CFakeService::CFakeService(std::vector<std::string> inputNames,
                           std::vector<std::string> outputNames)
    : inputs(std::move(inputNames)), outputs(std::move(outputNames)) {
}

namespace {

unsigned CountOf(std::mutex& lock, const std::vector<std::string>& list) {
    std::lock_guard<std::mutex> guard(lock);
    return unsigned(list.size());
}

std::string NameAt(std::mutex& lock, const std::vector<std::string>& list, unsigned index) {
    std::lock_guard<std::mutex> guard(lock);
    // The list may have been replaced since the caller asked for its size, so an index past the
    // end gives an empty name.
    return index < list.size() ? list[index] : std::string();
}

} // namespace

unsigned CFakeService::GetInputCount() {
    {
        // The inner scope releases lock before CountOf takes it again; the mutex is not recursive.
        std::lock_guard<std::mutex> guard(lock);
        // Input and output counts share this counter, so one look at both lists adds two. Asking
        // for names adds nothing.
        ++listings;
    }
    return CountOf(lock, inputs);
}

std::string CFakeService::GetInputName(unsigned index) {
    return NameAt(lock, inputs, index);
}

unsigned CFakeService::GetOutputCount() {
    {
        std::lock_guard<std::mutex> guard(lock);
        ++listings;
    }
    return CountOf(lock, outputs);
}

std::string CFakeService::GetOutputName(unsigned index) {
    return NameAt(lock, outputs, index);
}

uint32_t CFakeService::OpenInput(unsigned index, MIDICallback callback, void* instance,
                                 std::unique_ptr<IMIDIInHandle>& handle) {
    // Waits before taking lock, so that the lists and switches can still be read and changed while
    // an open is held up.
    WaitWhileBlocked();
    std::unique_ptr<CFakeIn> input;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!running) {
            ++failedOpens;
            return Err::NoDriver;
        }
        if (index >= inputs.size())
            return Err::BadDeviceId;
        // A refused index is decided first and never reaches FailThisOpen, so it neither uses up a
        // failure set by FailOpens nor counts in failedOpens.
        if (refusedInputs.count(index) != 0 || FailThisOpen())
            return Err::Error;
        openedInput = int(index);
    }
    input = std::make_unique<CFakeIn>(*this, callback, instance);
    {
        std::lock_guard<std::mutex> guard(inputsLock);
        openInputs.push_back(&input->GetQueue());
    }
    // The queue is already registered, so Inject can reach this input before the notice is out.
    // The caller's handle is not set until the callback has returned.
    callback(Msg::InOpen, instance, 0, 0);
    handle = std::move(input);
    return Err::NoError;
}

uint32_t CFakeService::OpenOutput(unsigned index, MIDICallback callback, void* instance,
                                  std::unique_ptr<IMIDIOutHandle>& handle) {
    WaitWhileBlocked();
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!running) {
            ++failedOpens;
            return Err::NoDriver;
        }
        if (index >= outputs.size())
            return Err::BadDeviceId;
        if (refusedOutputs.count(index) != 0 || FailThisOpen())
            return Err::Error;
        openedOutput = int(index);
    }
    // Unlike in OpenInput, the caller's handle is set before the notice, so it is in place when
    // the callback runs.
    handle = std::make_unique<CFakeOut>(*this, callback, instance);
    callback(Msg::OutOpen, instance, 0, 0);
    return Err::NoError;
}

void CFakeService::SetRunning(bool run) {
    std::lock_guard<std::mutex> guard(lock);
    // Looked at only when a device is opened: handles already open go on working, and the device
    // lists stay as they are.
    running = run;
}

void CFakeService::FailOpens(int count) {
    std::lock_guard<std::mutex> guard(lock);
    opensToFail = count;
}

int CFakeService::GetFailedOpens() {
    std::lock_guard<std::mutex> guard(lock);
    return failedOpens;
}

// The caller must hold lock. Inputs and outputs draw on the same number: after FailOpens(2) the
// next two opens that get this far fail, whichever their direction, and the third succeeds.
bool CFakeService::FailThisOpen() {
    if (opensToFail <= 0)
        return false;
    --opensToFail;
    ++failedOpens;
    return true;
}

std::string CFakeService::GetErrorText(uint32_t code) {
    return code == Err::Error ? "The fake MIDI service refused the request." : std::string();
}

std::unique_ptr<IPortWatcher> CFakeService::WatchPorts(std::function<void()> changed) {
    std::lock_guard<std::mutex> guard(lock);
    if (!giveNotices)
        return nullptr;
    // Ids only count up, so the end of an old watcher cannot remove the entry of a newer one.
    const int id = nextWatcher++;
    watchers[id] = std::move(changed);
    return std::make_unique<CFakeWatcher>(*this, id);
}

void CFakeService::Unwatch(int id) {
    std::lock_guard<std::mutex> guard(lock);
    watchers.erase(id);
}

void CFakeService::SetDevices(std::vector<std::string> inputNames,
                              std::vector<std::string> outputNames) {
    // The functions are copied under lock and called after its release, so that a notice may
    // itself ask for the new device names, which takes the same lock.
    std::vector<std::function<void()>> notices;
    {
        std::lock_guard<std::mutex> guard(lock);
        inputs = std::move(inputNames);
        outputs = std::move(outputNames);
        for (auto& entry : watchers)
            notices.push_back(entry.second);
    }
    for (auto& notice : notices)
        notice();
}

void CFakeService::GiveNotices(bool give) {
    std::lock_guard<std::mutex> guard(lock);
    // Affects only later calls of WatchPorts; watchers that already exist are still told by
    // SetDevices.
    giveNotices = give;
}

int CFakeService::GetWatcherCount() {
    std::lock_guard<std::mutex> guard(lock);
    return int(watchers.size());
}

int CFakeService::GetListingCount() {
    std::lock_guard<std::mutex> guard(lock);
    return listings;
}

void CFakeService::BlockOpens(bool block) {
    {
        std::lock_guard<std::mutex> guard(blockLock);
        blockOpens = block;
    }
    unblocked.notify_all();
}

int CFakeService::GetBlockedOpens() {
    std::lock_guard<std::mutex> guard(blockLock);
    return blockedOpens;
}

void CFakeService::WaitWhileBlocked() {
    std::unique_lock<std::mutex> guard(blockLock);
    // Counted even when nothing is blocked, but then lowered again before blockLock is released,
    // so GetBlockedOpens sees only the opens that are really held up. The wait gives up blockLock
    // meanwhile, which lets BlockOpens in to end it.
    ++blockedOpens;
    unblocked.wait(guard, [this] { return !blockOpens; });
    --blockedOpens;
}

void CFakeService::RefuseInput(unsigned index) {
    std::lock_guard<std::mutex> guard(lock);
    refusedInputs.insert(index);
}

void CFakeService::RefuseOutput(unsigned index) {
    std::lock_guard<std::mutex> guard(lock);
    refusedOutputs.insert(index);
}

void CFakeService::FailSends(bool fail) {
    std::lock_guard<std::mutex> guard(lock);
    failSends = fail;
}

bool CFakeService::Inject(const std::vector<uint8_t>& bytes) {
    // Held through the delivery, so that no input goes away under it.
    std::lock_guard<std::mutex> guard(inputsLock);
    // Each open input gets the message, whatever its index. With none open nothing is delivered
    // and the result is false.
    for (CInputQueue* queue : openInputs)
        queue->Deliver(bytes.data(), bytes.size(), 0);
    return !openInputs.empty();
}

std::vector<std::vector<uint8_t>> CFakeService::GetSent() {
    std::lock_guard<std::mutex> guard(lock);
    return sent;
}

int CFakeService::GetOpenedInput() {
    // The index of the last open that was accepted; closing the device does not reset it.
    std::lock_guard<std::mutex> guard(lock);
    return openedInput;
}

int CFakeService::GetOpenedOutput() {
    std::lock_guard<std::mutex> guard(lock);
    return openedOutput;
}

int CFakeService::GetOpenInputCount() {
    std::lock_guard<std::mutex> guard(inputsLock);
    return int(openInputs.size());
}

void CFakeService::Detach(CInputQueue* queue) {
    std::lock_guard<std::mutex> guard(inputsLock);
    openInputs.erase(std::remove(openInputs.begin(), openInputs.end(), queue), openInputs.end());
}

bool CFakeService::Send(const uint8_t* data, size_t length) {
    std::lock_guard<std::mutex> guard(lock);
    if (failSends)
        return false;
    // The bytes are copied, so the caller's buffer is free again on return. A send that was made
    // to fail leaves no entry.
    sent.emplace_back(data, data + length);
    return true;
}

} // namespace Harl::MIDI
