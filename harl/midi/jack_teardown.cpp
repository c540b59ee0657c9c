// RtMidi's JACK clients, closed safely whatever the server does.
//
// RtMidi 5 closes a JACK port while its client is still active: the port is
// unregistered (and, for an output, its ring buffers freed) while the
// client's process thread may be inside its callback using them, which
// crashes now and then when a stream closes. Deactivating the client first
// is the sound order: jack_deactivate returns only once the process callback
// can no longer run.
//
// A server can also go away under its clients. libjack then tells each client
// through its shutdown callback, and the first jack_client_open of the process
// after that closes and deletes every client the process still has ("Jack
// server was closed but clients are still allocated, cleanup..."). A later
// call on one of those clients reads a deleted object (or, once the memory is
// reused, another client), and a deactivation of a client whose server is gone
// asks a dead server. So every client is followed here from its opening: a
// client whose server went away is only closed, and no new client opens while
// one of those is still open; its owner closes it when told that the service
// went away.
//
// RtMidi gives no access to its JACK clients, so the calls that it makes are
// interposed here: an executable's definition takes precedence over libjack's
// for the shared libraries it loads. Every RtMidi port is the only port of its
// own client, and RtMidi destroys the object after closing its port, so
// deactivating the whole client is what it needs.
#include "harl/midi/jack_teardown.h"

#include <atomic>

#ifdef BEVRA_HAVE_JACK
#include <cstdarg>
#include <dlfcn.h>
#include <jack/jack.h>
#include <jack/session.h>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

enum class ClientState {
    kLive,
    kServerGone, // the shutdown callback ran: only jack_client_close is safe
    kDeleted,    // libjack closed and deleted it: nothing is safe
};

struct ClientRegistry {
    std::mutex lock;
    std::unordered_map<jack_client_t*, ClientState> clients;
    // The names the server gave them: another process's client of the same
    // name is numbered ("<name>-01") and is not ours.
    std::unordered_map<jack_client_t*, std::string> names;
    // A shutdown was seen since the last opening: the next one deletes every client.
    bool serverGone = false;
};

// Never destroyed: JACK's threads may report a shutdown while the process ends.
ClientRegistry& Registry() {
    static auto* registry = new ClientRegistry;
    return *registry;
}

std::atomic<unsigned> serverLosses{0};

ClientState StateOf(jack_client_t* client) {
    ClientRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.lock);
    const auto found = registry.clients.find(client);
    return found == registry.clients.end() ? ClientState::kLive : found->second;
}

// On the client's own thread: only bookkeeping, no call into JACK. jackd2
// calls both callbacks, PipeWire's JACK library only the plain one.
void OnClientShutdown(void* arg) {
    Harl::MIDI::NoteJackClientShutdown(arg);
}

void OnClientInfoShutdown(jack_status_t, const char*, void* arg) {
    Harl::MIDI::NoteJackClientShutdown(arg);
}

// How the last opening of this thread went.
thread_local Harl::MIDI::ClientOpen lastOpen = Harl::MIDI::ClientOpen::kSettled;

// The name that the other clients see. PipeWire's JACK library shows a client
// of a name already taken its plain name and the others a numbered one
// ("<name>-22"); the name found by its identifier is the one they see.
std::string PublicName(jack_client_t* client) {
    std::string name;
    if (char* uuid = jack_client_get_uuid(client)) {
        if (char* byUuid = jack_get_client_name_by_uuid(client, uuid)) {
            name = byUuid;
            jack_free(byUuid);
        }
        jack_free(uuid);
    }
    if (name.empty()) {
        const char* own = jack_get_client_name(client);
        name = own != nullptr ? own : "";
    }
    return name;
}

template <typename TFunction> TFunction Next(const char* name) {
    return reinterpret_cast<TFunction>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" jack_client_t* jack_client_open(const char* name, jack_options_t options,
                                           jack_status_t* status, ...) {
    using Open = jack_client_t* (*)(const char*, jack_options_t, jack_status_t*, ...);
    static const auto next = Next<Open>("jack_client_open");
    if (next == nullptr)
        return nullptr;
    const char* server = nullptr;
    if ((options & JackServerName) != 0) {
        va_list arguments;
        va_start(arguments, status);
        server = va_arg(arguments, const char*);
        va_end(arguments);
    }
    // RtMidi passes no status; whether a server was there is needed all the same.
    jack_status_t ownStatus = jack_status_t(0);
    if (status == nullptr)
        status = &ownStatus;
    ClientRegistry& registry = Registry();
    {
        // Not held across the opening: libjack's clean-up joins the threads
        // of the clients it deletes, which may be waiting for this lock.
        std::lock_guard<std::mutex> guard(registry.lock);
        // libjack would delete a client that its owner still holds, and the
        // memory of a deleted client soon belongs to a new one: no new client
        // until the owners of the clients of a gone server have closed them.
        for (const auto& entry : registry.clients) {
            if (entry.second == ClientState::kServerGone) {
                *status = jack_status_t(JackFailure | JackServerFailed);
                lastOpen = Harl::MIDI::ClientOpen::kNoService;
                return nullptr;
            }
        }
        if (registry.serverGone) {
            for (auto& entry : registry.clients)
                entry.second = ClientState::kDeleted;
            registry.serverGone = false;
        }
    }
    jack_client_t* client =
        server != nullptr ? next(name, options, status, server) : next(name, options, status);
    if (client == nullptr) {
        // Both libraries say JackServerFailed when no server listens on the
        // socket; a server that is there and refuses says something else.
        lastOpen = (*status & JackServerFailed) != 0 ? Harl::MIDI::ClientOpen::kNoService
                                                     : Harl::MIDI::ClientOpen::kRefused;
        return nullptr;
    }
    lastOpen = Harl::MIDI::ClientOpen::kSettled;
    const std::string given = PublicName(client);
    {
        std::lock_guard<std::mutex> guard(registry.lock);
        registry.clients[client] = ClientState::kLive;
        registry.names[client] = given;
    }
    // A client that sets its own shutdown callbacks replaces these and
    // reports through NoteJackClientShutdown itself.
    jack_on_shutdown(client, &OnClientShutdown, client);
    jack_on_info_shutdown(client, &OnClientInfoShutdown, client);
    return client;
}

extern "C" int jack_deactivate(jack_client_t* client) {
    using Deactivate = int (*)(jack_client_t*);
    static const auto next = Next<Deactivate>("jack_deactivate");
    if (next == nullptr || StateOf(client) != ClientState::kLive)
        return 0;
    return next(client);
}

extern "C" int jack_port_unregister(jack_client_t* client, jack_port_t* port) {
    using Unregister = int (*)(jack_client_t*, jack_port_t*);
    static const auto next = Next<Unregister>("jack_port_unregister");
    if (next == nullptr)
        return -1;
    // The port goes with its client when that client is closed.
    if (StateOf(client) != ClientState::kLive)
        return 0;
    if (client != nullptr)
        jack_deactivate(client);
    return next(client, port);
}

extern "C" int jack_client_close(jack_client_t* client) {
    using Close = int (*)(jack_client_t*);
    static const auto next = Next<Close>("jack_client_close");
    ClientState state = ClientState::kLive;
    {
        ClientRegistry& registry = Registry();
        std::lock_guard<std::mutex> guard(registry.lock);
        const auto found = registry.clients.find(client);
        if (found != registry.clients.end()) {
            state = found->second;
            registry.clients.erase(found);
        }
        registry.names.erase(client);
    }
    if (next == nullptr || state == ClientState::kDeleted)
        return 0;
    // A client whose server is gone is closed as libjack closes it itself.
    return next(client);
}
#endif

namespace Harl::MIDI {

bool JackTeardownIsGuarded() {
#ifdef BEVRA_HAVE_JACK
    return true;
#else
    return false;
#endif
}

void NoteJackClientShutdown(void* client) {
#ifdef BEVRA_HAVE_JACK
    ClientRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.lock);
    const auto found = registry.clients.find(static_cast<jack_client_t*>(client));
    // A client being closed is no longer followed; the others report too.
    // A client told twice (by both callbacks) counts once.
    if (found == registry.clients.end() || found->second != ClientState::kLive)
        return;
    found->second = ClientState::kServerGone;
    registry.serverGone = true;
    serverLosses.fetch_add(1);
#else
    (void)client;
#endif
}

bool IsJackPortOfThisProcess(const std::string& portName) {
#ifdef BEVRA_HAVE_JACK
    const std::string client = portName.substr(0, portName.find(':'));
    ClientRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.lock);
    for (const auto& entry : registry.names) {
        if (entry.second == client)
            return true;
    }
    return false;
#else
    (void)portName;
    return false;
#endif
}

ClientOpen GetLastJackClientOpen() {
#ifdef BEVRA_HAVE_JACK
    return lastOpen;
#else
    return ClientOpen::kNoService;
#endif
}

unsigned GetJackShutdowns() {
#ifdef BEVRA_HAVE_JACK
    return serverLosses.load();
#else
    return 0;
#endif
}

} // namespace Harl::MIDI
