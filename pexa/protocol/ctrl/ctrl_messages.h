#pragma once
// The control protocol's ten messages (protocol 7, version 0). Each writes its
// whole frame with Pack and reads itself back with Unpack; the body is in the
// 7-bit form or the plain form as the port says (Pexa::Port::CBodyWriter and
// CBodyReader). Reading never passes the payload the head announced; a body
// shorter than the message's fields is marked (HadShortBody). Made on the stack
// for one write or read; they own nothing.
#include <cstdint>

#include "pexa/port/frame.h"
#include "pexa/port/msg_base.h"

namespace Pexa::Protocol::Ctrl {

class CCtrlBase;

enum MsgType : uint32_t {
    kQryVersion = 0,
    kRpyVersion = 1,
    kQryProtocol = 2,
    kRpyProtocol = 3,
    kReqReboot = 4,
    kReqBoot = 5,
    kQryVersionSpec = 6,
    kRpyVersionSpec = 7,
    kReqSetSerial = 8,
    kAckSetSerial = 9,
    kLastMsgType = kAckSetSerial
};

// Status of CRpyVersionSpec: the two version numbers are not valid.
constexpr uint32_t kVersionSpecInvalid = 3;

class CQryVersion : public Pexa::Port::CMsgBase {
public:
    explicit CQryVersion(CCtrlBase* owner);
    int Pack(Pexa::Port::CBitStream& stream) override;
    int Unpack(Pexa::Port::CBitStream& stream) override;
};

// The drum's version information; the items have no meaning for us.
class CRpyVersion : public Pexa::Port::CMsgBase {
public:
    explicit CRpyVersion(CCtrlBase* owner);
    int Pack(Pexa::Port::CBitStream& stream) override;
    int Unpack(Pexa::Port::CBitStream& stream) override;

    uint8_t item1 = 0;
    uint8_t item2 = 0;
    uint16_t item3 = 0;
    uint32_t item4 = 0; // one byte travels
    uint32_t item5 = 0; // one byte travels
    uint16_t item6 = 0;
    uint16_t item7 = 0;
    uint32_t item8 = 0;
};

class CQryProtocol : public Pexa::Port::CMsgBase {
public:
    explicit CQryProtocol(CCtrlBase* owner);
    int Pack(Pexa::Port::CBitStream& stream) override;
    int Unpack(Pexa::Port::CBitStream& stream) override;
};

// The protocols the drum speaks: entry n for protocol number n.
class CRpyProtocol : public Pexa::Port::CMsgBase {
public:
    explicit CRpyProtocol(CCtrlBase* owner);
    int Pack(Pexa::Port::CBitStream& stream) override;
    int Unpack(Pexa::Port::CBitStream& stream) override;

    bool present[Pexa::Port::kProtocolSlots];
    uint32_t version[Pexa::Port::kProtocolSlots]; // one byte travels
};

class CReqReboot : public Pexa::Port::CMsgBase {
public:
    explicit CReqReboot(CCtrlBase* owner);
    int Pack(Pexa::Port::CBitStream& stream) override;
    int Unpack(Pexa::Port::CBitStream& stream) override;

    uint32_t argument = 0; // 7 bits travel
};

class CReqBoot : public Pexa::Port::CMsgBase {
public:
    explicit CReqBoot(CCtrlBase* owner);
    int Pack(Pexa::Port::CBitStream& stream) override;
    int Unpack(Pexa::Port::CBitStream& stream) override;

    uint32_t argument = 0;
};

class CQryVersionSpec : public Pexa::Port::CMsgBase {
public:
    explicit CQryVersionSpec(CCtrlBase* owner);
    int Pack(Pexa::Port::CBitStream& stream) override;
    int Unpack(Pexa::Port::CBitStream& stream) override;

    uint32_t selector = 0; // one byte travels; the handshake sends 0
};

class CRpyVersionSpec : public Pexa::Port::CMsgBase {
public:
    explicit CRpyVersionSpec(CCtrlBase* owner);
    int Pack(Pexa::Port::CBitStream& stream) override;
    int Unpack(Pexa::Port::CBitStream& stream) override;

    uint32_t status = kVersionSpecInvalid; // one byte travels
    uint16_t version1 = 0xFFFF;
    uint16_t version2 = 0xFFFF;
};

class CReqSetSerial : public Pexa::Port::CMsgBase {
public:
    explicit CReqSetSerial(CCtrlBase* owner);
    int Pack(Pexa::Port::CBitStream& stream) override;
    int Unpack(Pexa::Port::CBitStream& stream) override;

    uint32_t serial = 0;
};

class CAckSetSerial : public Pexa::Port::CMsgBase {
public:
    explicit CAckSetSerial(CCtrlBase* owner);
    int Pack(Pexa::Port::CBitStream& stream) override;
    int Unpack(Pexa::Port::CBitStream& stream) override;

    uint32_t status = 0; // one byte travels
};

} // namespace Pexa::Protocol::Ctrl
