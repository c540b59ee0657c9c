#pragma once
// The port of MIDI System Exclusive frames: it fixes the frame format, checks
// received frames and routes them by protocol number.
#include <cstdint>
#include <wx/string.h>

#include "pexa/port/frame.h"
#include "pexa/port/port_base.h"

namespace Pexa::Port {

// Status codes of Receive (and the codes GetErrorText names).
enum class PortStatus : int {
    kOk = 0,
    kChecksum = 2,       // checksum mismatch
    kProtocol = 4,       // protocol number 15 or more
    kMIDIError = 46,     // MIDI error (name only)
    kNotBrunsk = 47,     // byte 1 is not the maker's identifier
    kUnknownMessage = 48 // also: a frame shorter than 9 bytes
};

// The fixed text of a port status code.
wxString GetMIDIStatusText(PortStatus code);

class CPortMIDIBase : public CPortBase {
public:
    explicit CPortMIDIBase(uint8_t deviceByte);

    // Checks and dispatches one frame. A frame shorter than 9 bytes is dropped
    // with PortStatus::kUnknownMessage before anything is read.
    PortStatus Receive(CBitStream& stream) override;

    // Copies the head of the frame being received into `header`; `type` is ignored.
    void ReadHeader(CProtocolBase* protocol, CBitStream& stream, uint32_t type,
                    HeaderInfo* header) override;
    bool WriteHeader(CProtocolBase* protocol, CBitStream& stream, uint32_t type,
                     bool* sevenBit) override;
    // Reads the two closing bytes and ignores them.
    void ReadTrailer(CProtocolBase* protocol, CBitStream& stream) override;
    // Checksum over the stream's buffer from byte 0 to the position, then 0xF7:
    // the frame must start at the beginning of the buffer.
    bool WriteTrailer(CProtocolBase* protocol, CBitStream& stream) override;

    const HeaderInfo& GetLastHeader() const { return lastHeader; }
    uint8_t GetDeviceByte() const { return deviceByte; }

protected:
    HeaderInfo lastHeader;
    uint8_t deviceByte;
};

} // namespace Pexa::Port
