#include "harl/midi/rtmidi_service.h"

#include "harl/midi/device_names.h"
#include "harl/midi/jack_teardown.h"
#include "harl/midi/service_queues.h"
#include "harl/midi/service_watchers.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <rtmidi/RtMidi.h>
#include <thread>
#include <vector>
#include <wx/log.h>

#ifdef BEVRA_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif
#ifdef BEVRA_HAVE_JACK
#include <jack/jack.h>
#endif
#ifdef _WIN32
#include "harl/midi/winmm_input.h"
#endif

namespace Harl::MIDI {

const char* const kMIDIApiVariable = "BEVRA_MIDI_API";

namespace {

// RtMidi reports errors here instead of printing them or throwing.
struct CErrorSink {
    std::atomic<bool> failed{false};

    static void OnError(RtMidiError::Type type, const std::string& text, void* user) {
        if (type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING)
            static_cast<CErrorSink*>(user)->failed = true;
        wxLogDebug("MIDI service: %s", text.c_str());
    }
};

#ifdef BEVRA_HAVE_ALSA
void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {
}
#endif
#ifdef BEVRA_HAVE_JACK
void SilentJackMessage(const char* text) {
    wxLogDebug("JACK: %s", text);
}
#endif

// Whether the API's MIDI service can be opened now. RtMidi itself throws for
// a missing ALSA sequencer but not for a missing JACK server.
ClientOpen ApiOpens(RtMidi::Api api) {
    switch (api) {
#ifdef BEVRA_HAVE_ALSA
    case RtMidi::LINUX_ALSA: {
        // The sequencer is the kernel's: a machine has it or does not.
        snd_lib_error_set_handler(&SilentAlsaError);
        snd_seq_t* seq = nullptr;
        if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0)
            return ClientOpen::kNoService;
        snd_seq_close(seq);
        return ClientOpen::kSettled;
    }
#endif
#ifdef BEVRA_HAVE_JACK
    case RtMidi::UNIX_JACK: {
        jack_set_error_function(&SilentJackMessage);
        jack_set_info_function(&SilentJackMessage);
        jack_status_t status;
        jack_client_t* client = jack_client_open(kClientNameDevices, JackNoStartServer, &status);
        if (client == nullptr)
            return GetLastJackClientOpen();
        jack_client_close(client);
        return ClientOpen::kSettled;
    }
#endif
    case RtMidi::RTMIDI_DUMMY:
    case RtMidi::UNSPECIFIED:
        return ClientOpen::kNoService;
    default:
        try {
            RtMidiIn probe(api, kClientNameDevices);
            return ClientOpen::kSettled;
        } catch (const RtMidiError& error) {
            wxLogDebug("MIDI service: %s", error.getMessage().c_str());
            return ClientOpen::kRefused;
        }
    }
}

// Device list as the layer reports it, from an RtMidi object of the API.
std::vector<DeviceName> ListDevices(RtMidi& midi, RtMidi::Api api) {
    std::vector<std::string> names;
    const unsigned count = midi.getPortCount();
    for (unsigned index = 0; index < count; ++index)
        names.push_back(midi.getPortName(index));
    const NameSuffix suffix = api == RtMidi::LINUX_ALSA   ? NameSuffix::kClientPort
                              : api == RtMidi::WINDOWS_MM ? NameSuffix::kDeviceIndex
                                                          : NameSuffix::kNone;
    return MakeDeviceNames(names, suffix);
}

template <typename TMidi> std::vector<DeviceName> ListDevices(int api) {
    if (api < 0)
        return {};
    try {
        CErrorSink errors;
        TMidi midi(RtMidi::Api(api), kClientNameDevices);
        midi.setErrorCallback(&CErrorSink::OnError, &errors);
        return ListDevices(midi, RtMidi::Api(api));
    } catch (const RtMidiError& error) {
        wxLogDebug("MIDI service: %s", error.getMessage().c_str());
        return {};
    }
}

// A device to open: by its place in the listing, or by its name there.
struct DeviceWanted {
    unsigned index = 0;
    const std::string* name = nullptr;

    // Its place in `devices`; -1 when it is not there.
    int Find(const std::vector<DeviceName>& devices) const {
        if (name == nullptr)
            return index < devices.size() ? int(index) : -1;
        for (size_t place = 0; place < devices.size(); ++place) {
            if (devices[place].name == *name)
                return int(place);
        }
        return -1;
    }
};

// Makes `midi` on `api` and opens the wanted device of its own listing, after
// `prepare` has set up what must be set before the port opens. The listing
// and the port share the one client of `midi`.
template <typename TMidi, typename TPrepare>
uint32_t OpenPort(std::unique_ptr<TMidi>& midi, CErrorSink& errors, RtMidi::Api api,
                  const DeviceWanted& wanted, const char* clientName, TPrepare prepare) {
    try {
        midi = std::make_unique<TMidi>(api, clientName);
        midi->setErrorCallback(&CErrorSink::OnError, &errors);
        const std::vector<DeviceName> devices = ListDevices(*midi, api);
        const int found = wanted.Find(devices);
        if (found < 0) {
            // RtMidi lists nothing when its JACK client was not let in.
            if (api == RtMidi::UNIX_JACK && GetLastJackClientOpen() != ClientOpen::kSettled)
                return GetLastJackClientOpen() == ClientOpen::kRefused ? Err::Error : Err::NoDriver;
            return Err::BadDeviceId;
        }
        prepare(*midi);
        midi->openPort(devices[size_t(found)].serviceIndex, clientName);
        if (errors.failed || !midi->isPortOpen())
            return Err::Error;
    } catch (const RtMidiError& error) {
        wxLogDebug("MIDI service: %s", error.getMessage().c_str());
        return Err::Error;
    }
    return Err::NoError;
}

class CRtMidiIn : public CQueuedInHandle {
public:
    CRtMidiIn(MIDICallback callback_, void* instance_)
        : CQueuedInHandle(callback_, instance_), openedAt(std::chrono::steady_clock::now()) {}
    ~CRtMidiIn() override { Close(); }

    uint32_t Open(RtMidi::Api api, const DeviceWanted& wanted) {
        const uint32_t result =
            OpenPort(midi, errors, api, wanted, kClientNameIn, [this](RtMidiIn& in) {
                in.ignoreTypes(false, true, true);
                // Only WinMM uses it: its System Exclusive buffers are sized
                // before the port opens.
                in.setBufferSize(2048, 10);
                in.setCallback(&CRtMidiIn::OnMessage, this);
            });
        if (result != Err::NoError)
            return result;
        callback(Msg::InOpen, instance, 0, 0);
        return Err::NoError;
    }

    uint32_t Close() override {
        if (!midi)
            return Err::NoError;
        queue.Stop();
#ifdef _WIN32
        StopAndDrain();
#endif
        // Ends RtMidi's thread (or JACK client) before the handle goes.
        midi.reset();
        callback(Msg::InClose, instance, 0, 0);
        return Err::NoError;
    }

private:
#ifdef _WIN32
    // RtMidi's WinMM input reads a returned buffer before it takes its lock,
    // and closing frees the buffers under that lock: a buffer still on its way
    // from the driver would be read after it is freed. So the input stops
    // first, which ends deliveries, and the ones on their way run out.
    void StopAndDrain() {
        using Clock = std::chrono::steady_clock;
        constexpr auto kQuiet = std::chrono::milliseconds(50);
        constexpr auto kLongest = std::chrono::seconds(1);
        const Clock::time_point stopped = Clock::now();
        lastInput = stopped.time_since_epoch().count();
        StopWinMMInput(*midi);
        for (;;) {
            const Clock::time_point now = Clock::now();
            const Clock::time_point last{Clock::duration(lastInput.load())};
            if (now - last >= kQuiet || now - stopped >= kLongest)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
#endif

    static void OnMessage(double, std::vector<unsigned char>* message, void* user) {
        auto* self = static_cast<CRtMidiIn*>(user);
        const auto now = std::chrono::steady_clock::now();
        self->lastInput = now.time_since_epoch().count();
        if (message == nullptr || message->empty())
            return;
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - self->openedAt);
        self->queue.Deliver(message->data(), message->size(), uint32_t(elapsed.count()));
    }

    CErrorSink errors;
    std::chrono::steady_clock::time_point openedAt;
    // When input last came, in steady clock ticks.
    std::atomic<std::chrono::steady_clock::rep> lastInput{0};
    std::unique_ptr<RtMidiIn> midi;
};

class CRtMidiOut : public IMIDIOutHandle {
public:
    CRtMidiOut(MIDICallback callback_, void* instance_)
        : callback(callback_), instance(instance_) {}
    ~CRtMidiOut() override { Close(); }

    uint32_t Open(RtMidi::Api api, const DeviceWanted& wanted) {
        const uint32_t result =
            OpenPort(midi, errors, api, wanted, kClientNameOut, [](RtMidiOut&) {});
        if (result != Err::NoError)
            return result;
        queue = std::make_unique<COutputQueue>(
            callback, instance,
            [this](const uint8_t* data, size_t length) { return Send(data, length); });
        callback(Msg::OutOpen, instance, 0, 0);
        return Err::NoError;
    }

    uint32_t LongMsg(MIDIHeader* header) override {
        return queue ? queue->LongMsg(header) : Err::Error;
    }
    uint32_t Reset() override {
        if (queue)
            queue->Reset();
        return Err::NoError;
    }
    uint32_t Close() override {
        if (!midi)
            return Err::NoError;
        if (queue)
            queue->Stop();
        queue.reset();
        midi.reset();
        callback(Msg::OutClose, instance, 0, 0);
        return Err::NoError;
    }

private:
    bool Send(const uint8_t* data, size_t length) {
        errors.failed = false;
        try {
            midi->sendMessage(data, length);
        } catch (const RtMidiError& error) {
            wxLogDebug("MIDI service: %s", error.getMessage().c_str());
            return false;
        }
        return !errors.failed;
    }

    MIDICallback callback;
    void* instance;
    CErrorSink errors;
    std::unique_ptr<RtMidiOut> midi;
    std::unique_ptr<COutputQueue> queue;
};

} // namespace

int CRtMidiService::SelectApi() {
    std::lock_guard<std::mutex> guard(lock);
    if (api >= 0)
        return api;
    std::vector<RtMidi::Api> candidates;
    const char* forced = std::getenv(kMIDIApiVariable);
    if (forced != nullptr && *forced != '\0') {
        const RtMidi::Api named = RtMidi::getCompiledApiByName(forced);
        if (named != RtMidi::UNSPECIFIED)
            candidates.push_back(named);
        else
            wxLogDebug("MIDI service: %s names no compiled API", forced);
    } else {
        RtMidi::getCompiledApi(candidates);
    }
    // Worth another try only when a service that runs refused.
    const auto tryCandidates = [&] {
        ClientOpen result = ClientOpen::kNoService;
        for (RtMidi::Api candidate : candidates) {
            const ClientOpen found = ApiOpens(candidate);
            if (found == ClientOpen::kSettled) {
                api = candidate;
                return found;
            }
            if (found == ClientOpen::kRefused)
                result = found;
        }
        return result;
    };
    // Only the first choice waits for a busy service; later ones are the
    // port watching's listings, which must not stall while none runs.
    if (selectionTried)
        tryCandidates();
    else
        RetryClientOpen(tryCandidates);
    selectionTried = true;
    if (api == RtMidi::UNIX_JACK && !JackTeardownIsGuarded())
        wxLogDebug("MIDI service: JACK ports close under a running client");
    // While none opens, the next call looks again: the service may start later.
    return api;
}

std::string CRtMidiService::GetApiName() {
    const int selected = SelectApi();
    return selected < 0 ? std::string() : RtMidi::getApiName(RtMidi::Api(selected));
}

// Counting lists the devices; the names are then read from that list, as
// every listing costs a client on the service.
namespace {

unsigned Keep(std::mutex& lock, std::vector<DeviceName>& list, std::vector<DeviceName> devices) {
    std::lock_guard<std::mutex> guard(lock);
    list = std::move(devices);
    return unsigned(list.size());
}

std::string NameAt(std::mutex& lock, const std::vector<DeviceName>& list, unsigned index) {
    std::lock_guard<std::mutex> guard(lock);
    return index < list.size() ? list[index].name : std::string();
}

} // namespace

unsigned CRtMidiService::GetInputCount() {
    return Keep(lock, inputs, ListDevices<RtMidiIn>(SelectApi()));
}

std::string CRtMidiService::GetInputName(unsigned index) {
    return NameAt(lock, inputs, index);
}

unsigned CRtMidiService::GetOutputCount() {
    return Keep(lock, outputs, ListDevices<RtMidiOut>(SelectApi()));
}

std::string CRtMidiService::GetOutputName(unsigned index) {
    return NameAt(lock, outputs, index);
}

namespace {

// Opens the wanted device of one direction on the selected API; `handle` is
// set only on success.
template <typename TDevice, typename THandle>
uint32_t OpenDevice(int selected, const DeviceWanted& wanted, MIDICallback callback, void* instance,
                    std::unique_ptr<THandle>& handle) {
    if (selected < 0)
        return Err::NoDriver;
    auto device = std::make_unique<TDevice>(callback, instance);
    const uint32_t result = device->Open(RtMidi::Api(selected), wanted);
    if (result == Err::NoError)
        handle = std::move(device);
    return result;
}

} // namespace

uint32_t CRtMidiService::OpenInput(unsigned index, MIDICallback callback, void* instance,
                                   std::unique_ptr<IMIDIInHandle>& handle) {
    return OpenDevice<CRtMidiIn>(SelectApi(), DeviceWanted{index}, callback, instance, handle);
}

uint32_t CRtMidiService::OpenInputNamed(const std::string& name, MIDICallback callback,
                                        void* instance, std::unique_ptr<IMIDIInHandle>& handle) {
    return OpenDevice<CRtMidiIn>(SelectApi(), DeviceWanted{0, &name}, callback, instance, handle);
}

uint32_t CRtMidiService::OpenOutput(unsigned index, MIDICallback callback, void* instance,
                                    std::unique_ptr<IMIDIOutHandle>& handle) {
    return OpenDevice<CRtMidiOut>(SelectApi(), DeviceWanted{index}, callback, instance, handle);
}

uint32_t CRtMidiService::OpenOutputNamed(const std::string& name, MIDICallback callback,
                                         void* instance, std::unique_ptr<IMIDIOutHandle>& handle) {
    return OpenDevice<CRtMidiOut>(SelectApi(), DeviceWanted{0, &name}, callback, instance, handle);
}

std::unique_ptr<IPortWatcher> CRtMidiService::WatchPorts(std::function<void()> changed) {
    const int selected = SelectApi();
#ifdef BEVRA_HAVE_JACK
    if (selected == RtMidi::UNIX_JACK)
        return WatchJackPorts(std::move(changed));
#endif
#ifdef BEVRA_HAVE_ALSA
    if (selected == RtMidi::LINUX_ALSA)
        return WatchAlsaPorts(std::move(changed));
#endif
    (void)selected;
    (void)changed;
    return nullptr;
}

std::string CRtMidiService::GetErrorText(uint32_t code) {
    switch (code) {
    case Err::NoError:
        return "No error.";
    case Err::Error:
        return "The MIDI service refused the request.";
    case Err::BadDeviceId:
        return "There is no MIDI device with this number.";
    case Err::NoDriver:
        return "No MIDI service is running.";
    case Err::InvalParam:
        return "An invalid parameter was passed to the MIDI service.";
    case Err::Unprepared:
        return "The MIDI buffer was not prepared.";
    default:
        return std::string();
    }
}

} // namespace Harl::MIDI
