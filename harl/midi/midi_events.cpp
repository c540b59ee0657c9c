/*
 * Defines the two wx event types and fills their events by value.
 */
#include "harl/midi/midi_events.h"

namespace Harl::MIDI {

wxDEFINE_EVENT(EVT_MIDI_MSG, CEventMsg);
wxDEFINE_EVENT(EVT_MIDI_SYSEX, CEventSysEx);

CEventMsg::CEventMsg(int id, uint8_t status_, uint8_t data1_, uint8_t data2_)
    : wxEvent(id, EVT_MIDI_MSG), status(status_), data1(data1_), data2(data2_) {
}

// With null bytes the given length is ignored, so length is 0 and data is empty.
CEventSysEx::CEventSysEx(int id, bool ok_, const uint8_t* bytes, uint32_t length_)
    : wxEvent(id, EVT_MIDI_SYSEX), ok(ok_), length(bytes != nullptr ? length_ : 0),
      data(bytes, bytes + (bytes != nullptr ? length_ : 0)) {
}

} // namespace Harl::MIDI
