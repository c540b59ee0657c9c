#pragma once
// A protocol: a family of message types under one protocol number. It frames
// through its port and decodes the received frames of its number. A handler
// receives while it holds a CRegistration with the port.
#include <cstdint>

namespace Pexa::Port {

class CBitStream;
class CPortBase;
struct HeaderInfo;

class CProtocolBase {
public:
    CProtocolBase(CPortBase* portToUse, uint32_t protocolVersion)
        : version(protocolVersion), port(portToUse) {}
    virtual ~CProtocolBase() = default;
    CProtocolBase(const CProtocolBase&) = delete;
    CProtocolBase& operator=(const CProtocolBase&) = delete;

    // Decodes one received frame (stream at the first body byte) and calls
    // the matching handler.
    virtual void OnReceive(CBitStream& stream, const HeaderInfo& header) = 0;
    // The protocol number: the port slot and frame byte 4.
    virtual uint32_t GetId() const = 0;

    uint32_t GetVersion() const { return version; }
    CPortBase* GetPort() const { return port; }

    // Forwarded to the port with this protocol; without a port they do nothing
    // (writes report false).
    bool WriteHeader(CBitStream& stream, uint32_t type, bool* sevenBit);
    bool WriteTrailer(CBitStream& stream);
    void ReadHeader(CBitStream& stream, uint32_t type, HeaderInfo* header);
    void ReadTrailer(CBitStream& stream);
    // Sends the frame; the port's sequence number, -1 when nothing was sent.
    int Send(CBitStream& stream);

protected:
    uint32_t version;
    CPortBase* port;
};

// Fills every empty slot of a port and swallows the frames it gets.
class CProtocolDummy : public CProtocolBase {
public:
    CProtocolDummy() : CProtocolBase(nullptr, 0) {}
    void OnReceive(CBitStream&, const HeaderInfo&) override {}
    uint32_t GetId() const override { return 0; }

    // The one instance shared by all ports; lives until the process ends.
    static CProtocolDummy& Shared();
};

// A protocol's slot in a port's table, held for the handle's life: the port
// routes the protocol's frames to it until the handle is destroyed or moved
// from. A handler declares it as its last member, so that no frame reaches a
// handler whose members are being destroyed.
class CRegistration {
public:
    CRegistration() = default;
    // Registers `protocol` in `port`; a null port registers nothing.
    CRegistration(CPortBase* port, CProtocolBase& protocol);
    ~CRegistration();
    CRegistration(CRegistration&& other) noexcept;
    CRegistration& operator=(CRegistration&& other) noexcept;
    CRegistration(const CRegistration&) = delete;
    CRegistration& operator=(const CRegistration&) = delete;

private:
    void Release();

    CPortBase* port = nullptr;
    CProtocolBase* protocol = nullptr;
};

} // namespace Pexa::Port
