#pragma once
// A MIDI service in memory, for tests: devices are names in two lists, bytes
// given to Inject arrive at the open input, and sent messages are kept.
#include "harl/midi/midi_service.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Harl::MIDI {

class CInputQueue;

class CFakeService : public IMIDIService {
public:
    CFakeService(std::vector<std::string> inputNames, std::vector<std::string> outputNames);

    unsigned GetInputCount() override;
    std::string GetInputName(unsigned index) override;
    unsigned GetOutputCount() override;
    std::string GetOutputName(unsigned index) override;
    uint32_t OpenInput(unsigned index, MIDICallback callback, void* instance,
                       std::unique_ptr<IMIDIInHandle>& handle) override;
    uint32_t OpenOutput(unsigned index, MIDICallback callback, void* instance,
                        std::unique_ptr<IMIDIOutHandle>& handle) override;
    std::string GetErrorText(uint32_t code) override;
    // Notices on every SetDevices, unless GiveNotices(false).
    std::unique_ptr<IPortWatcher> WatchPorts(std::function<void()> changed) override;

    // Devices plugged and unplugged: the lists from now on; open devices stay
    // open. Watchers are told on the calling thread.
    void SetDevices(std::vector<std::string> inputNames, std::vector<std::string> outputNames);
    // A service that announces nothing, so that its ports must be polled.
    void GiveNotices(bool give);
    int GetWatcherCount();
    // Listings made so far (each count of a direction is one).
    int GetListingCount();
    // A stalled service: open calls wait until BlockOpens(false).
    void BlockOpens(bool block);
    // Open calls waiting now.
    int GetBlockedOpens();

    // Devices whose opening the service refuses.
    void RefuseInput(unsigned index);
    void RefuseOutput(unsigned index);
    // A service that stopped: opens fail with Err::NoDriver (and count as
    // failed) until SetRunning(true).
    void SetRunning(bool run);
    // A busy service: the next `count` opens of either direction fail.
    void FailOpens(int count);
    int GetFailedOpens();
    // Lets every send fail; failed sends are still reported done.
    void FailSends(bool fail);

    // Delivers one message (or part of one) to every open input, on the
    // calling thread; false when no input is open.
    bool Inject(const std::vector<uint8_t>& bytes);
    // Messages that the outputs have taken, in order (failed ones left out).
    std::vector<std::vector<uint8_t>> GetSent();

    // Index of the last device opened; -1 before any.
    int GetOpenedInput();
    int GetOpenedOutput();
    int GetOpenInputCount();

private:
    friend class CFakeIn;
    friend class CFakeOut;
    friend class CFakeWatcher;
    void Detach(CInputQueue* queue);
    void WaitWhileBlocked();
    void Unwatch(int id);
    bool Send(const uint8_t* data, size_t length);
    // Under `lock`: whether this open is one that FailOpens asked to fail.
    bool FailThisOpen();

    std::mutex lock;
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    std::set<unsigned> refusedInputs;
    std::set<unsigned> refusedOutputs;
    bool failSends = false;
    bool running = true;
    int opensToFail = 0;
    int failedOpens = 0;
    std::mutex inputsLock;
    std::vector<CInputQueue*> openInputs;
    std::vector<std::vector<uint8_t>> sent;
    int openedInput = -1;
    int openedOutput = -1;
    int listings = 0;
    bool giveNotices = true;
    std::map<int, std::function<void()>> watchers;
    int nextWatcher = 0;
    std::mutex blockLock;
    std::condition_variable unblocked;
    bool blockOpens = false;
    int blockedOpens = 0;
};

} // namespace Harl::MIDI
