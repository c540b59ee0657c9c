#pragma once
// A MIDI port for tests: frames it sends are kept instead of going to a device.
// `plainBody` makes WriteHeader report the plain (8-bit) body form and
// ReadHeader say so, as a port that carries 8-bit data would.
#include <vector>

#include "pexa/port/bitstream.h"
#include "pexa/port/collecting_port.h"
#include "tests/support/frames.h"

namespace PexaTest {

class CTestPort : public Pexa::Port::CCollectingPort {
public:
    explicit CTestPort(bool plain = false) : plainBody(plain) { SetSink(&sent); }

    int Send(Pexa::Port::CProtocolBase* protocol, Pexa::Port::CBitStream& stream) override {
        const int number = CCollectingPort::Send(protocol, stream);
        if (number >= 0)
            senders.push_back(protocol);
        return number;
    }

    bool WriteHeader(Pexa::Port::CProtocolBase* protocol, Pexa::Port::CBitStream& stream,
                     uint32_t type, bool* sevenBit) override {
        const bool written = CPortMIDIBase::WriteHeader(protocol, stream, type, sevenBit);
        if (sevenBit && plainBody)
            *sevenBit = false;
        return written;
    }
    void ReadHeader(Pexa::Port::CProtocolBase* protocol, Pexa::Port::CBitStream& stream,
                    uint32_t type, Pexa::Port::HeaderInfo* header) override {
        CPortMIDIBase::ReadHeader(protocol, stream, type, header);
        if (header && plainBody)
            header->sevenBit = false;
    }
    using CCollectingPort::Receive;
    // Checks and dispatches a copy of `length` bytes as one received frame.
    Pexa::Port::PortStatus Receive(const uint8_t* bytes, uint32_t length) {
        std::vector<uint8_t> copy(bytes, bytes + length);
        Pexa::Port::CBitStream stream(copy.data(), length * 8);
        return CPortMIDIBase::Receive(stream);
    }
    Pexa::Port::PortStatus Receive(const std::vector<uint8_t>& frame) {
        return Receive(frame.data(), static_cast<uint32_t>(frame.size()));
    }

    std::vector<std::vector<uint8_t>> sent;
    std::vector<Pexa::Port::CProtocolBase*> senders;

private:
    bool plainBody;
};

using BevraTest::MakeFrame;

} // namespace PexaTest
