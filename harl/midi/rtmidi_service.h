#pragma once
// The MIDI service on RtMidi 5: ALSA or JACK here, CoreMIDI or WinMM elsewhere.
#include "harl/midi/device_names.h"
#include "harl/midi/midi_service.h"

#include <mutex>
#include <string>
#include <vector>

namespace Harl::MIDI {

// Environment variable that forces one RtMidi API by its RtMidi name
// ("alsa", "jack", "core", "winmm"); unset, the first compiled API that
// opens is used.
extern const char* const kMIDIApiVariable;

class CRtMidiService : public IMIDIService {
public:
    // A count lists the devices anew; names are read from the last listing.
    unsigned GetInputCount() override;
    std::string GetInputName(unsigned index) override;
    unsigned GetOutputCount() override;
    std::string GetOutputName(unsigned index) override;
    uint32_t OpenInput(unsigned index, MIDICallback callback, void* instance,
                       std::unique_ptr<IMIDIInHandle>& handle) override;
    uint32_t OpenOutput(unsigned index, MIDICallback callback, void* instance,
                        std::unique_ptr<IMIDIOutHandle>& handle) override;
    // One client of the service lists the devices and opens the named one.
    uint32_t OpenInputNamed(const std::string& name, MIDICallback callback, void* instance,
                            std::unique_ptr<IMIDIInHandle>& handle) override;
    uint32_t OpenOutputNamed(const std::string& name, MIDICallback callback, void* instance,
                             std::unique_ptr<IMIDIOutHandle>& handle) override;
    std::string GetErrorText(uint32_t code) override;
    // JACK and ALSA announce ports coming and going; other APIs give null.
    std::unique_ptr<IPortWatcher> WatchPorts(std::function<void()> changed) override;

    // RtMidi name of the API in use; empty when no MIDI service answers.
    std::string GetApiName();

private:
    // The API in use, chosen on first need; -1 while none opens.
    int SelectApi();

    std::mutex lock;
    int api = -1;
    bool selectionTried = false;
    // The lists of the last count, which the names are read from.
    std::vector<DeviceName> inputs;
    std::vector<DeviceName> outputs;
};

} // namespace Harl::MIDI
