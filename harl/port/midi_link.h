#pragma once
// The MIDI link that the window and the command-line tool share: the one MIDI
// port that carries protocol frames and the stream under it. The port lives as
// long as the link; streams come and go, and the port lets go of a stream
// before it is deleted, so nothing sent meanwhile can reach a closed stream.
#include <memory>

#include "harl/midi/port_watcher.h"

namespace Harl::MIDI {
class CStream;
}

namespace Harl::Port {

class CPortMIDI;

class CMidiLink {
public:
    // Takes `port`; a new one when none is given. No stream yet.
    explicit CMidiLink(std::unique_ptr<CPortMIDI> port = nullptr);
    // The stream goes first (closing the devices), then the port.
    ~CMidiLink();
    CMidiLink(const CMidiLink&) = delete;
    CMidiLink& operator=(const CMidiLink&) = delete;

    // Replaces the stream (closing the old one first); the port sends through
    // the new one, if any.
    void Use(std::unique_ptr<Harl::MIDI::CStream> newStream);
    // Closes the stream: the port has none afterwards.
    void Close();

    // Whether a stream exists with its input or its output open.
    bool IsOpen() const;
    // The ports that the stream could not open (none without a stream).
    Harl::MIDI::MissingPorts GetMissing() const;
    CPortMIDI* GetPort() const { return port.get(); }
    Harl::MIDI::CStream* GetStream() const { return stream.get(); }

private:
    std::unique_ptr<CPortMIDI> port;
    std::unique_ptr<Harl::MIDI::CStream> stream;
};

} // namespace Harl::Port
