#pragma once
// The port watchers of the services that announce ports coming and going.
// Each returns null when its service cannot be reached.
#include "harl/midi/midi_service.h"

#include <functional>
#include <memory>

namespace Harl::MIDI {

// A JACK client of its own, told of every port registration.
std::unique_ptr<IPortWatcher> WatchJackPorts(std::function<void()> changed);
// A sequencer client subscribed to the System:Announce port.
std::unique_ptr<IPortWatcher> WatchAlsaPorts(std::function<void()> changed);

} // namespace Harl::MIDI
