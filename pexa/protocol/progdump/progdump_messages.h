#pragma once
// The program dump protocol's ten messages (protocol 8). Each writes its whole
// frame with Pack and reads itself back with Unpack; the body is in the 7-bit
// form or the plain form as the port says. Made on the stack for one write or
// read; they own nothing.
//
// Data messages carry their optional fields as the field mask says; the mask
// is not transmitted, so both ends must use the same one (we use
// kSystemFieldMask). The number of data bytes is not transmitted either: the
// reader takes what the payload holds after the field bytes, into the shared
// receive buffer of CProgDumpBase, so `data` stays valid only until the next
// data message is read.
//
// Reading is bounded by the frame: Unpack never reads past the payload that
// the head announced (fields it lacks read as 0, data as none) and never
// stores past the shared receive buffer (data that would not fit are not
// taken: `size` 0 and `whole` false). The dispatcher drops such frames before
// any handler sees them; see CProgDumpBase.
#include <cstdint>

#include "pexa/port/frame.h"
#include "pexa/port/msg_base.h"

namespace Pexa::Protocol::ProgDump {

class CProgDumpBase;

enum MsgType : uint32_t {
    kReqSendCC = 0,
    kQryPatch_EditBuffer = 1,
    kDtaPatch_EditBuffer = 2,
    kQryPatch_File = 3,
    kDtaPatch_File = 4,
    kQryPerf_EditBuffer = 5,
    kDtaPerf_EditBuffer = 6,
    kQryPerf_File = 7,
    kDtaPerf_File = 8,
    kAckPerf_File = 9,
    kLastMsgType = kAckPerf_File
};

// Bits of the field mask: which optional fields a data message's body carries.
constexpr uint32_t kFieldLocation = 0x01;
constexpr uint32_t kFieldProgram = 0x02;
constexpr uint32_t kFieldExtra = 0x04;
constexpr uint32_t kFieldAttribute = 0x08;
constexpr uint32_t kFieldName = 0x10;
// The mask we write and read every data message with: location, program, attribute.
constexpr uint32_t kSystemFieldMask = kFieldLocation | kFieldProgram | kFieldAttribute;

constexpr uint32_t kNameSize = 32;
// Memory location of bank 0; bank n is kLocationBase + n.
constexpr uint8_t kLocationBase = 0x40;

// Bytes that the optional fields of `fieldMask` take in a data message's body.
uint32_t FieldBytes(uint32_t fieldMask);
// The smallest payload a message of `type` can have (data messages with
// `fieldMask`): its field bytes. A shorter payload is not a whole message.
uint32_t MinPayloadLength(uint32_t type, uint32_t fieldMask);

// One-byte messages: `value` has no meaning for us.
class COneByteMsg : public Pexa::Port::CMsgBase {
public:
    COneByteMsg(CProgDumpBase* owner, uint32_t msgType);
    int Pack(Pexa::Port::CBitStream& stream) override;
    int Unpack(Pexa::Port::CBitStream& stream) override;

    uint8_t value = 0;

private:
    uint32_t type;
};

class CReqSendCC : public COneByteMsg {
public:
    explicit CReqSendCC(CProgDumpBase* owner) : COneByteMsg(owner, kReqSendCC) {}
};

class CQryPatch_EditBuffer : public COneByteMsg {
public:
    explicit CQryPatch_EditBuffer(CProgDumpBase* owner)
        : COneByteMsg(owner, kQryPatch_EditBuffer) {}
};

class CQryPerf_EditBuffer : public COneByteMsg {
public:
    explicit CQryPerf_EditBuffer(CProgDumpBase* owner) : COneByteMsg(owner, kQryPerf_EditBuffer) {}
};

// Queries for one stored program.
class CQryFileMsg : public Pexa::Port::CMsgBase {
public:
    CQryFileMsg(CProgDumpBase* owner, uint32_t msgType);
    int Pack(Pexa::Port::CBitStream& stream) override;
    int Unpack(Pexa::Port::CBitStream& stream) override;

    uint8_t location = 0;
    uint8_t program = 0;

private:
    uint32_t type;
};

class CQryPatch_File : public CQryFileMsg {
public:
    explicit CQryPatch_File(CProgDumpBase* owner) : CQryFileMsg(owner, kQryPatch_File) {}
};

class CQryPerf_File : public CQryFileMsg {
public:
    explicit CQryPerf_File(CProgDumpBase* owner) : CQryFileMsg(owner, kQryPerf_File) {}
};

// The drum's answer to a program it was sent, or to a query for an empty slot.
class CAckPerf_File : public Pexa::Port::CMsgBase {
public:
    explicit CAckPerf_File(CProgDumpBase* owner);
    int Pack(Pexa::Port::CBitStream& stream) override;
    int Unpack(Pexa::Port::CBitStream& stream) override;

    uint8_t location = 0;
    uint8_t program = 0;
    uint8_t result = 0;
};

// The two layouts of a data message: the edit-buffer layout has no
// `program` field (its byte, when the mask has it, is written as 0 and
// skipped when read).
enum class DataLayout { File, EditBuffer };

// Data messages: one program, stored (file layout) or in the edit buffer.
class CDtaMsg : public Pexa::Port::CMsgBase {
public:
    CDtaMsg(CProgDumpBase* owner, uint32_t mask, uint32_t msgType, DataLayout dataLayout);
    int Pack(Pexa::Port::CBitStream& stream) override;
    int Unpack(Pexa::Port::CBitStream& stream) override;

    uint8_t location = 0;
    uint8_t program = 0; // file layout only
    uint8_t extra = 0;
    uint8_t attribute = 0;
    uint8_t name[kNameSize] = {};
    const uint8_t* data = nullptr; // not owned
    uint32_t size = 0;
    uint32_t fieldMask;
    // Set by Unpack: false when the payload's data would not fit the shared
    // receive buffer; then nothing was stored and `size` is 0.
    bool whole = true;

private:
    uint32_t type;
    DataLayout layout;
};

// A data message of one layout.
template <DataLayout Layout> class CDtaLayoutMsg : public CDtaMsg {
public:
    CDtaLayoutMsg(CProgDumpBase* owner, uint32_t mask, uint32_t msgType)
        : CDtaMsg(owner, mask, msgType, Layout) {}
};
using CDtaFileMsg = CDtaLayoutMsg<DataLayout::File>;
using CDtaEditBufferMsg = CDtaLayoutMsg<DataLayout::EditBuffer>;

class CDtaPatch_File : public CDtaFileMsg {
public:
    CDtaPatch_File(CProgDumpBase* owner, uint32_t mask)
        : CDtaFileMsg(owner, mask, kDtaPatch_File) {}
};

class CDtaPerf_File : public CDtaFileMsg {
public:
    CDtaPerf_File(CProgDumpBase* owner, uint32_t mask) : CDtaFileMsg(owner, mask, kDtaPerf_File) {}
};

class CDtaPatch_EditBuffer : public CDtaEditBufferMsg {
public:
    CDtaPatch_EditBuffer(CProgDumpBase* owner, uint32_t mask)
        : CDtaEditBufferMsg(owner, mask, kDtaPatch_EditBuffer) {}
};

class CDtaPerf_EditBuffer : public CDtaEditBufferMsg {
public:
    CDtaPerf_EditBuffer(CProgDumpBase* owner, uint32_t mask)
        : CDtaEditBufferMsg(owner, mask, kDtaPerf_EditBuffer) {}
};

} // namespace Pexa::Protocol::ProgDump
