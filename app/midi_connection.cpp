#include "app/midi_connection.h"

#include "harl/midi/stream.h"
#include "harl/midi/ui/setup_stream.h"
#include "harl/port/port_midi.h"
#include "harl/port/stream_factory.h"

namespace {

// Every stream of the window posts its events to the port with this id.
constexpr int kStreamEventId = -1;

} // namespace

MidiConnection::MidiConnection(Harl::Port::CStreamFactory& streams)
    : factory(&streams), port(std::make_unique<Harl::Port::CPortMIDI>()) {
}

MidiConnection::~MidiConnection() {
    CloseStream();
    port.reset();
}

void MidiConnection::OpenStored() {
    CloseStream();
    UseStream(factory->OpenStream(port.get(), kStreamEventId));
}

void MidiConnection::Setup() {
    CloseStream();
    Harl::MIDI::CStream* chosen = Harl::Port::SetupStream(port.get(), kStreamEventId);
    if (chosen == nullptr)
        chosen = factory->OpenStream(port.get(), kStreamEventId);
    UseStream(chosen);
}

bool MidiConnection::IsOpen() const {
    return stream != nullptr && stream->IsOpen();
}

Harl::MIDI::MissingPorts MidiConnection::GetMissing() const {
    return stream ? Harl::MIDI::MissingOf(*stream) : Harl::MIDI::MissingPorts();
}

void MidiConnection::CloseStream() {
    port->SetStream(nullptr);
    stream.reset();
}

void MidiConnection::UseStream(Harl::MIDI::CStream* newStream) {
    stream.reset(newStream);
    if (stream)
        port->SetStream(stream.get());
}
