#pragma once
// Dispatcher of the program dump protocol (number 8): decodes each received
// frame and calls the handler operation of its type.
//
// Dropped without a report: frames of a version outside 1 to 3, of a type
// above 9, frames whose payload is shorter than the message's fields (a
// truncated acknowledgement must never read as a result), and data messages
// whose data would not fit the shared receive buffer (a program is taken
// whole or not at all, never cut).
#include <cstdint>

#include "pexa/port/protocol_base.h"
#include "pexa/protocol/progdump/progdump_messages.h"

namespace Pexa::Protocol::ProgDump {

// The version our frames carry, and the range we accept.
constexpr uint32_t kProgDumpVersion = 3;
constexpr uint32_t kMinProgDumpVersion = 1;
constexpr uint32_t kMaxProgDumpVersion = 3;
// Size of the shared receive buffer that we ask for: the largest program received.
constexpr uint32_t kReceiveBufferSize = 256;

class CProgDumpBase : public Pexa::Port::CProtocolBase {
public:
    // The first construction in the process allocates the shared receive
    // buffer with `receiveBufferSize` bytes; later ones leave it as it is.
    CProgDumpBase(Pexa::Port::CPortBase* portToUse, uint32_t receiveBufferSize, uint32_t mask,
                  uint32_t protocolVersion);

    void OnReceive(Pexa::Port::CBitStream& stream, const Pexa::Port::HeaderInfo& header) override;
    uint32_t GetId() const override { return Pexa::Port::kProtocolProgDump; }

    virtual void OnReqSendCC(CReqSendCC& msg) = 0;
    virtual void OnQryPerf_File(CQryPerf_File& msg) = 0;
    virtual void OnQryPerf_EditBuffer(CQryPerf_EditBuffer& msg) = 0;
    virtual void OnQryPatch_File(CQryPatch_File& msg) = 0;
    virtual void OnQryPatch_EditBuffer(CQryPatch_EditBuffer& msg) = 0;
    virtual void OnDtaPerf_File(CDtaPerf_File& msg) = 0;
    virtual void OnDtaPerf_EditBuffer(CDtaPerf_EditBuffer& msg) = 0;
    virtual void OnDtaPatch_File(CDtaPatch_File& msg) = 0;
    virtual void OnDtaPatch_EditBuffer(CDtaPatch_EditBuffer& msg) = 0;
    virtual void OnAckPerf_File(CAckPerf_File& msg) = 0;

    // The shared receive buffer (null before the first construction).
    static uint8_t* GetReceiveBuffer();
    static uint32_t GetReceiveBufferSize();

    uint32_t fieldMask;
};

} // namespace Pexa::Protocol::ProgDump
