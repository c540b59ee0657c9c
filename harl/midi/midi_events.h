#pragma once
// Events that the MIDI stream posts from the service's thread to its target;
// each carries its own copy of the data.
#include <cstdint>
#include <vector>
#include <wx/event.h>

namespace Harl::MIDI {

// A short MIDI message.
class CEventMsg : public wxEvent {
public:
    CEventMsg(int id = wxID_ANY, uint8_t status = 0, uint8_t data1 = 0, uint8_t data2 = 0);
    wxEvent* Clone() const override { return new CEventMsg(*this); }

    uint8_t status;
    uint8_t data1;
    uint8_t data2;
};

// One returned input buffer of System Exclusive data.
class CEventSysEx : public wxEvent {
public:
    // ok: the buffer came back as completed data, not as an error.
    CEventSysEx(int id = wxID_ANY, bool ok = true, const uint8_t* bytes = nullptr,
                uint32_t length = 0);
    wxEvent* Clone() const override { return new CEventSysEx(*this); }

    uint8_t ok;
    uint32_t length;
    std::vector<uint8_t> data;
};

wxDECLARE_EVENT(EVT_MIDI_MSG, CEventMsg);
wxDECLARE_EVENT(EVT_MIDI_SYSEX, CEventSysEx);

} // namespace Harl::MIDI

typedef void (wxEvtHandler::*CEventMsgFunction)(Harl::MIDI::CEventMsg&);
typedef void (wxEvtHandler::*CEventSysExFunction)(Harl::MIDI::CEventSysEx&);

// Event table entries, events of any id.
#define EVT_MIDI_MSG_ANY(func)                                                                     \
    wx__DECLARE_EVT0(Harl::MIDI::EVT_MIDI_MSG, wxEVENT_HANDLER_CAST(CEventMsgFunction, func))
#define EVT_MIDI_SYSEX_ANY(func)                                                                   \
    wx__DECLARE_EVT0(Harl::MIDI::EVT_MIDI_SYSEX, wxEVENT_HANDLER_CAST(CEventSysExFunction, func))
