#pragma once
// The main window's MIDI connection: the current MIDI stream and the one MIDI
// port that carries protocol frames over it. The port lives as long as the
// connection; the stream changes with every MIDI setup.
#include <memory>

#include "harl/midi/port_watcher.h"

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
    // The stream goes first (closing the devices), then the port.
    ~MidiConnection();
    MidiConnection(const MidiConnection&) = delete;
    MidiConnection& operator=(const MidiConnection&) = delete;

    // Opens the ports named in the stored settings, replacing any stream.
    void OpenStored();
    // The MIDI setup: closes the stream so the devices are free, runs the
    // setup dialog and opens the chosen ports, or the stored ones again when
    // the dialog was cancelled. The port has no stream while the dialog is up.
    void Setup();

    // Whether a stream exists with its input or its output open.
    bool IsOpen() const;
    // The stored ports that the stream could not open (none without a stream).
    Harl::MIDI::MissingPorts GetMissing() const;
    Harl::Port::CPortMIDI* GetPort() const { return port.get(); }
    Harl::MIDI::CStream* GetStream() const { return stream.get(); }

private:
    // Detaches the port from the current stream before it is deleted, so
    // nothing sent meanwhile can reach a closed stream.
    void CloseStream();
    void UseStream(Harl::MIDI::CStream* newStream);

    Harl::Port::CStreamFactory* factory;
    std::unique_ptr<Harl::Port::CPortMIDI> port;
    std::unique_ptr<Harl::MIDI::CStream> stream;
};
