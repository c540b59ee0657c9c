// Feeds arbitrary bytes to the MIDI port's frame check as one received frame,
// twice: to a port with the control dispatcher at 7 and a body-unpacking
// protocol at 8, and to a port with the program dump dispatcher at 8.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "pexa/port/bitstream.h"
#include "pexa/port/collecting_port.h"
#include "pexa/port/packers.h"
#include "pexa/protocol/ctrl/ctrl_base.h"
#include "pexa/protocol/progdump/progdump_base.h"

namespace {

using namespace Pexa::Port;
using namespace Pexa::Protocol::Ctrl;
namespace Dump = Pexa::Protocol::ProgDump;

class CQuietCtrl : public CCtrlBase {
public:
    explicit CQuietCtrl(CPortBase* owner) : CCtrlBase(owner) {}
    void OnReqSetSerial(CReqSetSerial&) override {}
    void OnQryVersionSpec(CQryVersionSpec&) override {}
    void OnReqBoot(CReqBoot&) override {}
    void OnReqReboot(CReqReboot&) override {}
    void OnQryProtocol(CQryProtocol&) override {}
    void OnQryVersion(CQryVersion&) override {}
    void OnAckSetSerial(CAckSetSerial&) override {}
    void OnRpyVersionSpec(CRpyVersionSpec&) override {}
    void OnRpyProtocol(CRpyProtocol&) override {}
    void OnRpyVersion(CRpyVersion&) override {}
};

// Reads a byte, a 16-bit and a 32-bit value and then the rest of the body as
// a byte array, as program messages do, and checks that the array packs back
// into the septets it came from.
class CBodyProtocol : public CProtocolBase {
public:
    explicit CBodyProtocol(CPortBase* owner) : CProtocolBase(owner, 3) {}
    uint32_t GetId() const override { return kProtocolProgDump; }
    void OnReceive(CBitStream& stream, const HeaderInfo& header) override {
        HeaderInfo info;
        ReadHeader(stream, header.type, &info);
        stream.Read8();
        Unpack16(stream);
        Unpack32(stream);
        const uint32_t used = 1 + 3 + 5;
        const uint32_t septets = info.payloadLength > used ? info.payloadLength - used : 0;
        uint8_t bytes[400];
        const uint32_t start = stream.GetPosition() / 8;
        const uint32_t count = UnpackBytes(stream, bytes, septets, sizeof bytes);
        if (count != 0 && septets % 8 != 7) {
            uint8_t again[512]; // 400 bytes need up to 457 septets
            CBitStream out(again, sizeof again * 8);
            if (!PackBytes(out, count, bytes) || out.GetPosition() / 8 != septets)
                __builtin_trap();
            for (uint32_t i = 0; i < septets; ++i)
                if (again[i] != (stream.GetData()[start + i] & 0x7F))
                    __builtin_trap();
        }
        ReadTrailer(stream);
    }
};

// The program dump dispatcher; every data message that reaches a handler
// must lie inside the shared receive buffer, and its bytes are all read.
class CCheckingProgDump : public Dump::CProgDumpBase {
public:
    explicit CCheckingProgDump(CPortBase* owner)
        : CProgDumpBase(owner, Dump::kReceiveBufferSize, Dump::kSystemFieldMask,
                        Dump::kProgDumpVersion) {}
    void OnReqSendCC(Dump::CReqSendCC&) override {}
    void OnQryPerf_File(Dump::CQryPerf_File&) override {}
    void OnQryPerf_EditBuffer(Dump::CQryPerf_EditBuffer&) override {}
    void OnQryPatch_File(Dump::CQryPatch_File&) override {}
    void OnQryPatch_EditBuffer(Dump::CQryPatch_EditBuffer&) override {}
    void OnDtaPerf_File(Dump::CDtaPerf_File& m) override { Check(m.data, m.size); }
    void OnDtaPerf_EditBuffer(Dump::CDtaPerf_EditBuffer& m) override { Check(m.data, m.size); }
    void OnDtaPatch_File(Dump::CDtaPatch_File& m) override { Check(m.data, m.size); }
    void OnDtaPatch_EditBuffer(Dump::CDtaPatch_EditBuffer& m) override { Check(m.data, m.size); }
    void OnAckPerf_File(Dump::CAckPerf_File&) override {}

private:
    static void Check(const uint8_t* data, uint32_t size) {
        if (data != GetReceiveBuffer() || size > GetReceiveBufferSize())
            __builtin_trap();
        uint32_t sum = 0;
        for (uint32_t i = 0; i < size; ++i)
            sum += data[i];
        sink = sink + sum;
    }
    static inline volatile uint32_t sink = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CCollectingPort port;
    static CQuietCtrl ctrl(&port);
    static CBodyProtocol body(&port);
    static const bool registered = port.Register(&ctrl) == 7 && port.Register(&body) == 8;
    static CCollectingPort dumpPort;
    static CCheckingProgDump dump(&dumpPort);
    static const bool dumpRegistered = dumpPort.Register(&dump) == 8;
    if (!registered || !dumpRegistered)
        __builtin_trap();
    // Exact-size copies, so that any read past the frame is caught.
    for (CCollectingPort* target : {&port, &dumpPort}) {
        std::vector<uint8_t> frame(data, data + size);
        CBitStream stream(frame.data(), static_cast<uint32_t>(size * 8));
        target->Receive(stream);
    }
    return 0;
}
