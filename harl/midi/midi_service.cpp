#include "harl/midi/midi_service.h"

#include "harl/midi/rtmidi_service.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace Harl::MIDI {

namespace {
std::atomic<IMIDIService*> installed{nullptr};
}

IMIDIService& GetMIDIService() {
    IMIDIService* service = installed.load();
    if (service != nullptr)
        return *service;
    // Made on first use and kept until the process ends.
    static CRtMidiService* defaultService = new CRtMidiService();
    return *defaultService;
}

void SetMIDIService(IMIDIService* service) {
    installed = service;
}

bool RetryClientOpen(const std::function<bool()>& attempt) {
    using std::chrono::milliseconds;
    // 100 + 200 + 300 + 400 ms between the five tries.
    constexpr int kAttempts = 5;
    for (int tried = 1;; ++tried) {
        if (attempt())
            return true;
        if (tried == kAttempts)
            return false;
        std::this_thread::sleep_for(milliseconds(100 * tried));
    }
}

uint32_t PrepareHeader(MIDIHeader* header) {
    if (header == nullptr || (header->data == nullptr && header->bufferLength != 0))
        return Err::InvalParam;
    header->flags |= Hdr::Prepared;
    return Err::NoError;
}

uint32_t UnprepareHeader(MIDIHeader* header) {
    if (header == nullptr)
        return Err::InvalParam;
    if ((header->flags & Hdr::InQueue) != 0)
        return Err::StillPlaying;
    header->flags &= ~Hdr::Prepared;
    return Err::NoError;
}

} // namespace Harl::MIDI
