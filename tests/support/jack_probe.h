#pragma once
// A JACK client for a test to look at the graph with. A busy server refuses a
// new client now and then; the program retries such an open, and so does this.
#include <jack/jack.h>

#include "harl/midi/midi_service.h"

namespace BevraTest {

// The client named `name`, or null when no server takes it after the retries.
inline jack_client_t* OpenJackProbe(const char* name = "Bevra Test Probe") {
    jack_client_t* client = nullptr;
    Harl::MIDI::RetryClientOpen([&] {
        jack_status_t status;
        client = jack_client_open(name, JackNoStartServer, &status);
        if (client != nullptr)
            return Harl::MIDI::ClientOpen::kSettled;
        return (status & JackServerFailed) != 0 ? Harl::MIDI::ClientOpen::kNoService
                                                : Harl::MIDI::ClientOpen::kRefused;
    });
    return client;
}

} // namespace BevraTest
