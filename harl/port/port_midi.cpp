#include "harl/port/port_midi.h"

#include "pexa/port/bitstream.h"

namespace Harl::Port {

using Harl::MIDI::CSysExMsg;

// Short messages have no entry: the system does not use them.
wxBEGIN_EVENT_TABLE(CPortMIDI, wxEvtHandler)
    EVT_MIDI_SYSEX_ANY(CPortMIDI::OnSysEx)
wxEND_EVENT_TABLE()

CPortMIDI::CPortMIDI() : CPortMIDIBase(0x7F) {
}

void CPortMIDI::SetStream(Harl::MIDI::CStream* stream_) {
    stream = stream_;
}

int CPortMIDI::Send(Pexa::Port::CProtocolBase* protocol, Pexa::Port::CBitStream& frame) {
    if (stream == nullptr)
        return -1;
    // A frame that did not fit its buffer is cut short: it never goes out.
    if (frame.HasFailed())
        return -1;
    // The stream keeps its own copy.
    return stream->SendSysEx(CSysExMsg(frame.GetData(), frame.GetPosition() / 8));
}

wxString CPortMIDI::GetErrorText(Pexa::Port::PortStatus code) const {
    return Pexa::Port::GetMIDIStatusText(code);
}

void CPortMIDI::OnSysEx(Harl::MIDI::CEventSysEx& event) {
    // The ok flag is not looked at: the checksum decides.
    Pexa::Port::CBitStream frame(event.data.data(), uint32_t(event.data.size()) * 8);
    Receive(frame);
}

} // namespace Harl::Port
