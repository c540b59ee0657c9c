#pragma once
// A port frames, sends and receives. It routes each received frame to the
// protocol in the slot that the frame names; empty slots hold the shared
// CProtocolDummy, never null. The port does not own its protocols.
#include <array>
#include <cstdint>
#include <wx/string.h>

#include "pexa/port/frame.h"

namespace Pexa::Port {

class CBitStream;
class CProtocolBase;
enum class PortStatus : int;

class CPortBase {
public:
    CPortBase();
    virtual ~CPortBase() = default;
    CPortBase(const CPortBase&) = delete;
    CPortBase& operator=(const CPortBase&) = delete;

    // Puts the protocol in the slot of its GetId() (replacing any other) and
    // returns the id; a null protocol or an id of 15 or more is refused with
    // -1 and the table stays as it was.
    virtual int Register(CProtocolBase* protocol);
    // Puts the dummy back in the protocol's slot, whatever held it; returns
    // the id, or -1 as for Register.
    virtual int Unregister(CProtocolBase* protocol);
    // Checks one received frame (stream over exactly its bytes, position 0)
    // and dispatches it; returns a status code.
    virtual PortStatus Receive(CBitStream& stream) = 0;
    // Sends the frame; returns its sequence number, -1 when nothing was sent.
    virtual int Send(CProtocolBase* protocol, CBitStream& stream) = 0;
    // The text of a status code of Receive, for the log.
    virtual wxString GetErrorText(PortStatus code) const = 0;
    virtual void ReadHeader(CProtocolBase* protocol, CBitStream& stream, uint32_t type,
                            HeaderInfo* header) = 0;
    // Writes the frame head; false when it did not fit (stream failed).
    virtual bool WriteHeader(CProtocolBase* protocol, CBitStream& stream, uint32_t type,
                             bool* sevenBit) = 0;
    virtual void ReadTrailer(CProtocolBase* protocol, CBitStream& stream) = 0;
    // Writes the closing bytes; false (and nothing written) when the stream
    // has already failed or they do not fit.
    virtual bool WriteTrailer(CProtocolBase* protocol, CBitStream& stream) = 0;

    // The protocol in slot `id`; the dummy for an empty slot, null for id >= 15.
    CProtocolBase* GetProtocol(uint32_t id) const;
    // Whether `protocol` currently holds one of the slots.
    bool IsRegistered(const CProtocolBase* protocol) const;

protected:
    std::array<CProtocolBase*, kProtocolSlots> protocols;
};

} // namespace Pexa::Port
