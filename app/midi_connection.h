#pragma once
// The main window's MIDI connection: the MIDI link (the one port and the
// current stream) and where its streams come from: the stored settings or the
// MIDI setup.
#include <memory>

#include "harl/midi/port_watcher.h"
#include "harl/port/midi_link.h"

namespace Harl::MIDI {
class CStream;
}
namespace Harl::Port {
class CPortMIDI;
class CStreamFactory;
} // namespace Harl::Port

class MidiConnection {
public:
    // Makes the port; no stream yet.
    explicit MidiConnection(Harl::Port::CStreamFactory& factory);
    MidiConnection(const MidiConnection&) = delete;
    MidiConnection& operator=(const MidiConnection&) = delete;

    // Opens the ports named in the stored settings, replacing any stream.
    void OpenStored();
    // The MIDI setup: closes the stream so the devices are free, runs the
    // setup dialog and opens the chosen ports, or the stored ones again when
    // the dialog was cancelled. The port has no stream while the dialog is up.
    void Setup();

    // Closes the stream; the port stays, without a stream.
    void Close();

    // Whether a stream exists with its input or its output open.
    bool IsOpen() const { return link.IsOpen(); }
    // The stored ports that the stream could not open (none without a stream).
    Harl::MIDI::MissingPorts GetMissing() const { return link.GetMissing(); }
    Harl::Port::CPortMIDI* GetPort() const { return link.GetPort(); }
    Harl::MIDI::CStream* GetStream() const { return link.GetStream(); }

private:
    Harl::Port::CStreamFactory* factory;
    Harl::Port::CMidiLink link;
};
