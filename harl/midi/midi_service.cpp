/*
 * Picks the service in use, paces repeated client openings, opens devices by name and keeps header
 * flags. Opening by name goes through the service's own virtual listing, then hands the index
 * found to OpenInput or OpenOutput. The installed service is shared by all threads, but never
 * waiting is set per thread.
 */
#include "harl/midi/midi_service.h"

#include "harl/midi/rtmidi_service.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace Harl::MIDI {

namespace {
std::atomic<IMIDIService*> installed{nullptr};
thread_local bool neverWait = false;
} // namespace

IMIDIService& GetMIDIService() {
    IMIDIService* service = installed.load();
    // While a service is installed, the default one is not constructed here.
    if (service != nullptr)
        return *service;
    // Made on first use and kept until the process ends.
    static CRtMidiService* defaultService = new CRtMidiService();
    return *defaultService;
}

void SetMIDIService(IMIDIService* service) {
    installed = service;
}

ClientOpen RetryClientOpen(const std::function<ClientOpen()>& attempt) {
    using std::chrono::milliseconds;
    // 100 + 200 + 300 + 400 ms between the five tries.
    const int attempts = neverWait ? 1 : 5;
    for (int tried = 1;; ++tried) {
        const ClientOpen result = attempt();
        // The last try returns before the sleep: with attempts at 1, a first refusal comes back
        // without any delay.
        if (result != ClientOpen::kRefused || tried == attempts)
            return result;
        std::this_thread::sleep_for(milliseconds(100 * tried));
    }
}

void NeverWaitForServiceOnThisThread() {
    neverWait = true;
}

namespace {

// The index of the device called `name` in a fresh listing; -1 when none is.
int IndexOf(const std::string& name, unsigned count,
            const std::function<std::string(unsigned)>& nameAt) {
    for (unsigned index = 0; index < count; ++index) {
        // Of several devices with the same name, the lowest index wins.
        if (nameAt(index) == name)
            return int(index);
    }
    return -1;
}

} // namespace

uint32_t IMIDIService::OpenInputNamed(const std::string& name, MIDICallback callback,
                                      void* instance, std::unique_ptr<IMIDIInHandle>& handle) {
    const int index =
        IndexOf(name, GetInputCount(), [this](unsigned i) { return GetInputName(i); });
    // An empty listing also ends here, with handle untouched.
    if (index < 0)
        return Err::BadDeviceId;
    return OpenInput(unsigned(index), callback, instance, handle);
}

uint32_t IMIDIService::OpenOutputNamed(const std::string& name, MIDICallback callback,
                                       void* instance, std::unique_ptr<IMIDIOutHandle>& handle) {
    const int index =
        IndexOf(name, GetOutputCount(), [this](unsigned i) { return GetOutputName(i); });
    if (index < 0)
        return Err::BadDeviceId;
    return OpenOutput(unsigned(index), callback, instance, handle);
}

uint32_t PrepareHeader(MIDIHeader* header) {
    // A null data block passes only with a bufferLength of 0.
    if (header == nullptr || (header->data == nullptr && header->bufferLength != 0))
        return Err::InvalParam;
    header->flags |= Hdr::Prepared;
    return Err::NoError;
}

uint32_t UnprepareHeader(MIDIHeader* header) {
    if (header == nullptr)
        return Err::InvalParam;
    // A queued buffer is still in the service's use, so it stays prepared.
    if ((header->flags & Hdr::InQueue) != 0)
        return Err::StillPlaying;
    // Done is left as it was, and a header not prepared before succeeds too.
    header->flags &= ~Hdr::Prepared;
    return Err::NoError;
}

} // namespace Harl::MIDI
