#include "harl/midi/device_names.h"
#include "harl/midi/jack_teardown.h"
#include "harl/midi/service_watchers.h"

#include <atomic>
#include <cstring>
#include <jack/jack.h>
#include <jack/types.h>

namespace Harl::MIDI {

namespace {

class CJackPortWatcher : public IPortWatcher {
public:
    explicit CJackPortWatcher(std::function<void()> changed_) : changed(std::move(changed_)) {}
    ~CJackPortWatcher() override {
        // The service layer only closes a client whose server went away.
        if (client == nullptr)
            return;
        jack_deactivate(client);
        jack_client_close(client);
    }

    bool Open() {
        jack_status_t status;
        shutdownsAtOpen = GetJackShutdowns();
        client = jack_client_open(kClientNameDevices, JackNoStartServer, &status);
        if (client == nullptr)
            return false;
        jack_set_port_registration_callback(client, &CJackPortWatcher::OnRegistration, this);
        jack_set_port_connect_callback(client, &CJackPortWatcher::OnConnect, this);
        jack_on_shutdown(client, &CJackPortWatcher::OnShutdown, this);
        jack_on_info_shutdown(client, &CJackPortWatcher::OnInfoShutdown, this);
        return jack_activate(client) == 0;
    }

    // Any of this program's clients may hear of it first.
    bool IsServiceGone() const override {
        return serverGone || GetJackShutdowns() != shutdownsAtOpen;
    }
    bool TakeLinkLost() override { return linkLost.exchange(false); }

private:
    // Whether the port `id` can be read and is one of this program's, opened by
    // this process: another instance's ports carry our client names too.
    bool IsOwn(jack_port_id_t id) const {
        jack_port_t* port = jack_port_by_id(client, id);
        const char* name = port != nullptr ? jack_port_name(port) : nullptr;
        return name != nullptr && IsOwnPort(name) && IsJackPortOfThisProcess(name);
    }

    // On JACK's notification thread.
    static void OnRegistration(jack_port_id_t id, int, void* arg) {
        auto* self = static_cast<CJackPortWatcher*>(arg);
        // A port that can still be read is skipped when it is one of this
        // program's or not a MIDI port; a port already gone always counts.
        if (jack_port_t* port = jack_port_by_id(self->client, id)) {
            const char* name = jack_port_name(port);
            const char* type = jack_port_type(port);
            if (name != nullptr && IsOwnPort(name))
                return;
            if (type != nullptr && std::strcmp(type, JACK_DEFAULT_MIDI_TYPE) != 0)
                return;
        }
        self->changed();
    }

    // On JACK's notification thread: a connection between one of our ports
    // and a device broke, whichever side went.
    static void OnConnect(jack_port_id_t a, jack_port_id_t b, int connect, void* arg) {
        auto* self = static_cast<CJackPortWatcher*>(arg);
        if (connect != 0 || self->IsOwn(a) == self->IsOwn(b))
            return;
        self->linkLost = true;
        self->changed();
    }

    // On the client's thread: bookkeeping only, the client is closed later.
    // jackd2 calls both callbacks, PipeWire's JACK library only the plain one;
    // whichever comes first tells.
    static void OnShutdown(void* arg) {
        auto* self = static_cast<CJackPortWatcher*>(arg);
        if (self->serverGone.exchange(true))
            return;
        NoteJackClientShutdown(self->client);
        self->changed();
    }
    static void OnInfoShutdown(jack_status_t, const char*, void* arg) { OnShutdown(arg); }

    std::function<void()> changed;
    jack_client_t* client = nullptr;
    std::atomic<bool> serverGone{false};
    std::atomic<bool> linkLost{false};
    unsigned shutdownsAtOpen = 0;
};

} // namespace

std::unique_ptr<IPortWatcher> WatchJackPorts(std::function<void()> changed) {
    auto watcher = std::make_unique<CJackPortWatcher>(std::move(changed));
    if (!watcher->Open())
        return nullptr;
    return watcher;
}

} // namespace Harl::MIDI
