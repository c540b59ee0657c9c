#pragma once
// Base of the protocol handlers: a one-shot time-out plus the transmit buffer
// in which each request is written. A handler has at most one request out.
#include <array>
#include <cstdint>
#include <optional>

#include "harl/port/timeout_handler.h"
#include "pexa/port/bitstream.h"

namespace Pexa::Port {
class CMsgBase;
} // namespace Pexa::Port

namespace Protocol {

class CTransmitBase : public Harl::Port::CTimeoutHandler {
public:
    static constexpr uint32_t kBufferSize = 292;
    static constexpr int kReplyTimeout = 5000; // milliseconds

    CTransmitBase() = default;
    CTransmitBase(const CTransmitBase&) = delete;
    CTransmitBase& operator=(const CTransmitBase&) = delete;

    // Hands the written frame to the protocol's Send; the sequence number.
    virtual int Send(Pexa::Port::CBitStream& stream) = 0;
    virtual void Reserved(uint32_t) {}

    // A fresh write stream over the whole buffer at position 0; a stream got
    // earlier must not be used after the next call.
    Pexa::Port::CBitStream* NewStream();

    // The request order in one call: NewStream, Pack, StartTimeout, Send.
    // A request that does not fit the buffer is neither sent nor timed, and
    // false is returned. If no timer can be started the request is still
    // sent (noted in the debug log).
    bool SendRequest(Pexa::Port::CMsgBase& request, int timeout = kReplyTimeout);

    const uint8_t* GetBuffer() const { return txBuffer.data(); }
    uint32_t GetBufferSize() const { return kBufferSize; }

private:
    std::array<uint8_t, kBufferSize> txBuffer{};
    std::optional<Pexa::Port::CBitStream> writeStream;
};

} // namespace Protocol
