#pragma once
// Dispatcher of the control protocol (number 7, version 0): decodes each
// received control frame and calls the handler operation of its type.
// Frames of another version or of a type above 9 are dropped, and so are
// frames whose body is shorter than their message's fields.
#include "pexa/port/protocol_base.h"
#include "pexa/protocol/ctrl/ctrl_messages.h"

namespace Pexa::Protocol::Ctrl {

constexpr uint32_t kCtrlProtocolVersion = 0;

class CCtrlBase : public Pexa::Port::CProtocolBase {
public:
    explicit CCtrlBase(Pexa::Port::CPortBase* portToUse);

    void OnReceive(Pexa::Port::CBitStream& stream, const Pexa::Port::HeaderInfo& header) override;
    uint32_t GetId() const override { return Pexa::Port::kProtocolCtrl; }

    virtual void OnReqSetSerial(CReqSetSerial& msg) = 0;
    virtual void OnQryVersionSpec(CQryVersionSpec& msg) = 0;
    virtual void OnReqBoot(CReqBoot& msg) = 0;
    virtual void OnReqReboot(CReqReboot& msg) = 0;
    virtual void OnQryProtocol(CQryProtocol& msg) = 0;
    virtual void OnQryVersion(CQryVersion& msg) = 0;
    virtual void OnAckSetSerial(CAckSetSerial& msg) = 0;
    virtual void OnRpyVersionSpec(CRpyVersionSpec& msg) = 0;
    virtual void OnRpyProtocol(CRpyProtocol& msg) = 0;
    virtual void OnRpyVersion(CRpyVersion& msg) = 0;
};

} // namespace Pexa::Protocol::Ctrl
