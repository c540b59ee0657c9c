#include "harl/midi/midi_service.h"

#include "harl/midi/rtmidi_service.h"

#include <atomic>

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
