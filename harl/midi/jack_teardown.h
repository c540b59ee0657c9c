#pragma once
// Keeps RtMidi's JACK clients from being torn down under a running process
// callback, and from being called once their server went away (see
// jack_teardown.cpp).
#include "harl/midi/midi_service.h"

#include <string>

namespace Harl::MIDI {

// Whether the guard is built in. The RtMidi backend calls it, which also makes
// sure the guard is linked into every program that uses the backend.
bool JackTeardownIsGuarded();

// For a client (a jack_client_t) that sets shutdown callbacks of its own: to
// be called from them (once or twice), so that the client is only closed from
// then on.
void NoteJackClientShutdown(void* client);

// Whether the JACK port `portName` ("client:port") belongs to a client that this
// process opened; a client of the same name in another process does not.
bool IsJackPortOfThisProcess(const std::string& portName);

// How the last JACK client opening of the calling thread went: kSettled when
// it opened, kNoService when no JACK server listens at all, kRefused when one
// that is there refused.
ClientOpen GetLastJackClientOpen();

// How many shutdown notices this process's JACK clients had so far.
unsigned GetJackShutdowns();

} // namespace Harl::MIDI
