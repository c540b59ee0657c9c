#pragma once
// Base of every protocol message. A message writes its whole frame into a bit
// stream and reads itself back from one; head and closing bytes come from its
// protocol's port. Messages are made on the stack for one write or read.
#include <cstdint>

namespace Pexa::Port {

class CBitStream;
class CBodyReader;
class CProtocolBase;
struct HeaderInfo;

class CMsgBase {
public:
    explicit CMsgBase(CProtocolBase* owner) : protocol(owner) {}
    virtual ~CMsgBase() = default;

    // Writes the whole frame at the stream's position; returns the position in
    // whole bytes afterwards. A frame that did not fit leaves the stream
    // failed (HasFailed()) and must not be sent.
    virtual int Pack(CBitStream& stream) = 0;
    // Reads the message from a frame whose head the port consumed, never past
    // its payload (CBodyReader); returns the position in whole bytes afterwards.
    virtual int Unpack(CBitStream& stream) = 0;

    CProtocolBase* GetProtocol() const { return protocol; }
    // After Unpack: whether the body was shorter than the message's fields
    // (those it lacked read as 0). Dispatchers drop such frames.
    bool HadShortBody() const { return shortBody; }

protected:
    // `sevenBit`, when given, receives whether the body is in the 7-bit form.
    bool WriteHeader(CBitStream& stream, uint32_t type, bool* sevenBit);
    bool WriteTrailer(CBitStream& stream);
    // `header`, when given, receives the head of the frame being read.
    void ReadHeader(CBitStream& stream, uint32_t type, HeaderInfo* header);
    void ReadTrailer(CBitStream& stream);
    // Ends an Unpack: moves past the body, reads the closing bytes and notes
    // whether the body was short; returns what Unpack returns.
    int EndUnpack(CBitStream& stream, CBodyReader& body);

    CProtocolBase* protocol;

private:
    bool shortBody = false;
};

} // namespace Pexa::Port
