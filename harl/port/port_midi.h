#pragma once
// The MIDI port: the System Exclusive frame port joined to a MIDI stream. It
// hands written frames to the stream's output and is the target of the
// stream's events, so received frames are checked and dispatched on the GUI
// thread.
#include "harl/midi/midi_events.h"
#include "harl/midi/stream.h"
#include "pexa/port/port_midi_base.h"

#include <wx/event.h>

namespace Harl::Port {

class CPortMIDI : public wxEvtHandler, public Pexa::Port::CPortMIDIBase {
public:
    // Device byte 0x7F; no stream.
    CPortMIDI();

    // The stream whose output the port uses from now on; the owner sets null
    // before it deletes a stream.
    void SetStream(Harl::MIDI::CStream* stream);
    Harl::MIDI::CStream* GetStream() const { return stream; }

    // Without a stream nothing is sent: Send returns -1, as it does for a
    // frame whose stream has failed.
    int Send(Pexa::Port::CProtocolBase* protocol, Pexa::Port::CBitStream& frame) override;
    wxString GetErrorText(Pexa::Port::PortStatus code) const override;

    void OnSysEx(Harl::MIDI::CEventSysEx& event);

private:
    Harl::MIDI::CStream* stream = nullptr;

    wxDECLARE_EVENT_TABLE();
};

} // namespace Harl::Port
