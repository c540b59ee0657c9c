#pragma once
// A frame port without a device: the frames its protocols send are kept in a
// list of the owner's choosing (the drum emulator delays and logs them; tests
// inspect them) or dropped when there is none.
#include <cstdint>
#include <vector>

#include "pexa/port/frame.h"
#include "pexa/port/port_midi_base.h"

namespace Pexa::Port {

class CCollectingPort : public CPortMIDIBase {
public:
    using Frames = std::vector<std::vector<uint8_t>>;

    explicit CCollectingPort(uint8_t device = kDeviceByteMIDI) : CPortMIDIBase(device) {}

    // Where sent frames go; null drops them.
    void SetSink(Frames* frames) { sink = frames; }

    // Appends the written bytes to the sink; the send's number from 1 on, or
    // -1 for a failed stream or without a sink.
    int Send(CProtocolBase* protocol, CBitStream& stream) override;
    wxString GetErrorText(PortStatus code) const override { return GetMIDIStatusText(code); }

private:
    Frames* sink = nullptr;
    int sequence = 0;
};

} // namespace Pexa::Port
