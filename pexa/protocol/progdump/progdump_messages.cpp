#include "pexa/protocol/progdump/progdump_messages.h"

#include <initializer_list>

#include "pexa/port/bitstream.h"
#include "pexa/port/packers.h"
#include "pexa/protocol/progdump/progdump_base.h"

namespace Pexa::Protocol::ProgDump {

using Pexa::Port::CBitStream;
using Pexa::Port::HeaderInfo;

uint32_t FieldBytes(uint32_t fieldMask) {
    uint32_t bytes = 0;
    for (uint32_t bit : {kFieldLocation, kFieldProgram, kFieldExtra, kFieldAttribute})
        bytes += (fieldMask & bit) ? 1 : 0;
    return bytes + ((fieldMask & kFieldName) ? kNameSize : 0);
}

uint32_t MinPayloadLength(uint32_t type, uint32_t fieldMask) {
    switch (type) {
    case kReqSendCC:
    case kQryPatch_EditBuffer:
    case kQryPerf_EditBuffer:
        return 1;
    case kQryPatch_File:
    case kQryPerf_File:
        return 2;
    case kAckPerf_File:
        return 3;
    default:
        return FieldBytes(fieldMask);
    }
}

namespace {

int Length(const CBitStream& stream) {
    return static_cast<int>(stream.GetPosition() / 8);
}

// Field bytes: masked to 7 bits in the 7-bit form, whole in the plain one.
void WriteField(CBitStream& stream, uint8_t v, bool sevenBit) {
    stream.Write8(sevenBit ? (v & 0x7F) : v);
}

// Reads the body of one received frame without ever passing its payload:
// a field the payload lacks reads as 0.
class CBodyReader {
public:
    CBodyReader(CBitStream& in, const HeaderInfo& header)
        : stream(in), start(in.GetPosition()), payload(header.payloadLength) {}

    uint8_t Field() {
        if (used >= payload)
            return 0;
        ++used;
        return stream.Read8();
    }
    uint32_t Left() const { return payload - used; }
    // Moves past the whole payload, to the closing bytes.
    void Finish() { stream.SetPosition(start + payload * 8); }

    CBitStream& stream;

private:
    uint32_t start;
    uint32_t payload;
    uint32_t used = 0;
};

// The data bytes that the rest of the payload holds, into the shared receive
// buffer; none when they would not fit it.
// Returns false when they would not fit.
bool ReadData(CBodyReader& reader, bool sevenBit, const uint8_t*& data, uint32_t& size) {
    uint8_t* buffer = CProgDumpBase::GetReceiveBuffer();
    const uint32_t capacity = CProgDumpBase::GetReceiveBufferSize();
    data = buffer;
    size = 0;
    const uint32_t left = reader.Left();
    const uint32_t count = sevenBit ? Pexa::Port::UnpackedBytes(left) : left;
    if (count == 0)
        return true;
    if (buffer == nullptr || count > capacity)
        return false;
    if (sevenBit) {
        size = Pexa::Port::UnpackBytes(reader.stream, buffer, left, capacity);
        return size == count;
    }
    for (uint32_t i = 0; i < count; ++i)
        buffer[i] = reader.Field();
    size = count;
    return true;
}

bool WriteData(CBitStream& stream, const uint8_t* data, uint32_t size, bool sevenBit) {
    if (sevenBit)
        return size == 0 || Pexa::Port::PackBytes(stream, size, data);
    for (uint32_t i = 0; i < size; ++i)
        stream.Write8(data[i]);
    return !stream.HasFailed();
}

// The optional fields of a data message, as the mask selects them.
struct OptionalFields {
    uint8_t* location;
    uint8_t* program;
    uint8_t* extra;
    uint8_t* attribute;
    uint8_t* name;
};

void WriteFields(CBitStream& stream, uint32_t mask, const OptionalFields& f, bool sevenBit) {
    if (mask & kFieldLocation)
        WriteField(stream, *f.location, sevenBit);
    if (mask & kFieldProgram)
        WriteField(stream, f.program ? *f.program : 0, sevenBit);
    if (mask & kFieldExtra)
        WriteField(stream, *f.extra, sevenBit);
    if (mask & kFieldAttribute)
        WriteField(stream, *f.attribute, sevenBit);
    if (mask & kFieldName)
        for (uint32_t i = 0; i < kNameSize; ++i)
            WriteField(stream, f.name[i], sevenBit);
}

// A field without a place (`program` of the edit-buffer layout) is skipped.
void ReadFields(CBodyReader& reader, uint32_t mask, const OptionalFields& f) {
    auto take = [&reader](uint8_t* field) {
        const uint8_t v = reader.Field();
        if (field)
            *field = v;
    };
    if (mask & kFieldLocation)
        take(f.location);
    if (mask & kFieldProgram)
        take(f.program);
    if (mask & kFieldExtra)
        take(f.extra);
    if (mask & kFieldAttribute)
        take(f.attribute);
    if (mask & kFieldName)
        for (uint32_t i = 0; i < kNameSize; ++i)
            take(f.name + i);
}

} // namespace

COneByteMsg::COneByteMsg(CProgDumpBase* owner, uint32_t msgType) : CMsgBase(owner), type(msgType) {
}

int COneByteMsg::Pack(CBitStream& stream) {
    bool sevenBit = true;
    WriteHeader(stream, type, &sevenBit);
    WriteField(stream, value, sevenBit);
    WriteTrailer(stream);
    return Length(stream);
}

int COneByteMsg::Unpack(CBitStream& stream) {
    HeaderInfo header;
    ReadHeader(stream, type, &header);
    CBodyReader reader(stream, header);
    value = reader.Field();
    reader.Finish();
    ReadTrailer(stream);
    return Length(stream);
}

CQryFileMsg::CQryFileMsg(CProgDumpBase* owner, uint32_t msgType) : CMsgBase(owner), type(msgType) {
}

int CQryFileMsg::Pack(CBitStream& stream) {
    bool sevenBit = true;
    WriteHeader(stream, type, &sevenBit);
    WriteField(stream, location, sevenBit);
    WriteField(stream, program, sevenBit);
    WriteTrailer(stream);
    return Length(stream);
}

int CQryFileMsg::Unpack(CBitStream& stream) {
    HeaderInfo header;
    ReadHeader(stream, type, &header);
    CBodyReader reader(stream, header);
    location = reader.Field();
    program = reader.Field();
    reader.Finish();
    ReadTrailer(stream);
    return Length(stream);
}

CAckPerf_File::CAckPerf_File(CProgDumpBase* owner) : CMsgBase(owner) {
}

int CAckPerf_File::Pack(CBitStream& stream) {
    bool sevenBit = true;
    WriteHeader(stream, kAckPerf_File, &sevenBit);
    WriteField(stream, location, sevenBit);
    WriteField(stream, program, sevenBit);
    WriteField(stream, result, sevenBit);
    WriteTrailer(stream);
    return Length(stream);
}

int CAckPerf_File::Unpack(CBitStream& stream) {
    HeaderInfo header;
    ReadHeader(stream, kAckPerf_File, &header);
    CBodyReader reader(stream, header);
    location = reader.Field();
    program = reader.Field();
    result = reader.Field();
    reader.Finish();
    ReadTrailer(stream);
    return Length(stream);
}

CDtaFileMsg::CDtaFileMsg(CProgDumpBase* owner, uint32_t mask, uint32_t msgType)
    : CMsgBase(owner), fieldMask(mask), type(msgType) {
}

int CDtaFileMsg::Pack(CBitStream& stream) {
    bool sevenBit = true;
    WriteHeader(stream, type, &sevenBit);
    WriteFields(stream, fieldMask, {&location, &program, &extra, &attribute, name}, sevenBit);
    if (!WriteData(stream, data, size, sevenBit))
        stream.SetFailed();
    WriteTrailer(stream);
    return Length(stream);
}

int CDtaFileMsg::Unpack(CBitStream& stream) {
    HeaderInfo header;
    ReadHeader(stream, type, &header);
    CBodyReader reader(stream, header);
    ReadFields(reader, fieldMask, {&location, &program, &extra, &attribute, name});
    whole = ReadData(reader, header.sevenBit, data, size);
    reader.Finish();
    ReadTrailer(stream);
    return Length(stream);
}

CDtaEditBufferMsg::CDtaEditBufferMsg(CProgDumpBase* owner, uint32_t mask, uint32_t msgType)
    : CMsgBase(owner), fieldMask(mask), type(msgType) {
}

int CDtaEditBufferMsg::Pack(CBitStream& stream) {
    bool sevenBit = true;
    WriteHeader(stream, type, &sevenBit);
    WriteFields(stream, fieldMask, {&location, nullptr, &extra, &attribute, name}, sevenBit);
    if (!WriteData(stream, data, size, sevenBit))
        stream.SetFailed();
    WriteTrailer(stream);
    return Length(stream);
}

int CDtaEditBufferMsg::Unpack(CBitStream& stream) {
    HeaderInfo header;
    ReadHeader(stream, type, &header);
    CBodyReader reader(stream, header);
    ReadFields(reader, fieldMask, {&location, nullptr, &extra, &attribute, name});
    whole = ReadData(reader, header.sevenBit, data, size);
    reader.Finish();
    ReadTrailer(stream);
    return Length(stream);
}

} // namespace Pexa::Protocol::ProgDump
