#include "harl/midi/device_names.h"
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
        if (client == nullptr)
            return;
        // A client whose server went away is only closed.
        if (!serverGone)
            jack_deactivate(client);
        jack_client_close(client);
    }

    bool Open() {
        jack_status_t status;
        client = jack_client_open(kClientNameDevices, JackNoStartServer, &status);
        if (client == nullptr)
            return false;
        jack_set_port_registration_callback(client, &CJackPortWatcher::OnRegistration, this);
        jack_on_shutdown(client, &CJackPortWatcher::OnShutdown, this);
        return jack_activate(client) == 0;
    }

private:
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

    static void OnShutdown(void* arg) {
        auto* self = static_cast<CJackPortWatcher*>(arg);
        self->serverGone = true;
        self->changed();
    }

    std::function<void()> changed;
    jack_client_t* client = nullptr;
    std::atomic<bool> serverGone{false};
};

} // namespace

std::unique_ptr<IPortWatcher> WatchJackPorts(std::function<void()> changed) {
    auto watcher = std::make_unique<CJackPortWatcher>(std::move(changed));
    if (!watcher->Open())
        return nullptr;
    return watcher;
}

} // namespace Harl::MIDI
