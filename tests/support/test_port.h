#pragma once
// A MIDI port for tests: frames it sends are kept instead of going to a device.
// `plainBody` makes WriteHeader report the plain (8-bit) body form and
// ReadHeader say so, as a port that carries 8-bit data would.
#include <vector>

#include "pexa/port/bitstream.h"
#include "pexa/port/port_midi_base.h"

namespace PexaTest {

class CTestPort : public Pexa::Port::CPortMIDIBase {
public:
    explicit CTestPort(bool plain = false) : CPortMIDIBase(0x7F), plainBody(plain) {}

    int Send(Pexa::Port::CProtocolBase* protocol, Pexa::Port::CBitStream& stream) override {
        if (stream.HasFailed())
            return -1;
        const uint8_t* data = stream.GetData();
        sent.emplace_back(data, data + stream.GetPosition() / 8);
        senders.push_back(protocol);
        return static_cast<int>(sent.size());
    }
    int SendAndWait(Pexa::Port::CProtocolBase* protocol, Pexa::Port::CBitStream& stream) override {
        return Send(protocol, stream);
    }
    void Reserved1(uint32_t, uint32_t) override {}
    int Reserved2(uint32_t, uint32_t) override { return -1; }
    void Reserved3() override {}
    wxString GetErrorText(int code) const override { return Pexa::Port::GetMIDIStatusText(code); }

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
    using CPortMIDIBase::Receive;
    // Checks and dispatches a copy of `length` bytes as one received frame.
    int Receive(const uint8_t* bytes, uint32_t length) {
        std::vector<uint8_t> copy(bytes, bytes + length);
        Pexa::Port::CBitStream stream(copy.data(), length * 8);
        return CPortMIDIBase::Receive(stream);
    }
    int Receive(const std::vector<uint8_t>& frame) {
        return Receive(frame.data(), static_cast<uint32_t>(frame.size()));
    }

    std::vector<std::vector<uint8_t>> sent;
    std::vector<Pexa::Port::CProtocolBase*> senders;

private:
    bool plainBody;
};

// Frame bytes for `body` under the given head, with a correct checksum.
std::vector<uint8_t> MakeFrame(uint8_t protocol, uint8_t version, uint8_t type,
                               const std::vector<uint8_t>& body);

} // namespace PexaTest
