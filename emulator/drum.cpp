#include "emulator/drum.h"

#include "pexa/port/bitstream.h"
#include "pexa/port/collecting_port.h"
#include "pexa/protocol/ctrl/ctrl_base.h"
#include "pexa/protocol/ctrl/ctrl_messages.h"

namespace Emulator {

namespace Ctrl = Pexa::Protocol::Ctrl;
using Pexa::Port::CBitStream;
using Pexa::Port::CProtocolBase;

namespace {

// The drum's own version numbers in its version-spec reply; the manager
// records them and gives them no meaning.
constexpr uint16_t kDrumVersion1 = 1;
constexpr uint16_t kDrumVersion2 = 2;
constexpr uint32_t kFrameBufferSize = 292;
constexpr size_t kMaxMessageSize = 65536;

} // namespace

// Collects the frames the drum's protocol sends instead of writing them to a
// device, so that the main loop can delay and log them.
class CDrumPort : public Pexa::Port::CCollectingPort {};

// The drum's control protocol handler: it answers the two queries of the
// handshake and ignores everything else.
class CDrumCtrl : public Ctrl::CCtrlBase {
public:
    CDrumCtrl(CDrumPort* drumPort, const Options& behaviour)
        : CCtrlBase(drumPort), options(behaviour) {
        drumPort->Register(this);
    }
    ~CDrumCtrl() override { port->Unregister(this); }

    void OnQryVersionSpec(Ctrl::CQryVersionSpec&) override {
        if (options.silent)
            return;
        SendVersionSpec();
        if (options.extra == ExtraReply::Spec)
            SendVersionSpec();
    }
    void OnQryProtocol(Ctrl::CQryProtocol&) override {
        if (options.silent)
            return;
        SendProtocols();
        if (options.extra == ExtraReply::Protocol)
            SendProtocols();
    }
    void OnReqSetSerial(Ctrl::CReqSetSerial&) override {}
    void OnReqBoot(Ctrl::CReqBoot&) override {}
    void OnReqReboot(Ctrl::CReqReboot&) override {}
    void OnQryVersion(Ctrl::CQryVersion&) override {}
    void OnAckSetSerial(Ctrl::CAckSetSerial&) override {}
    void OnRpyVersionSpec(Ctrl::CRpyVersionSpec&) override {}
    void OnRpyProtocol(Ctrl::CRpyProtocol&) override {}
    void OnRpyVersion(Ctrl::CRpyVersion&) override {}

private:
    void SendVersionSpec() {
        Ctrl::CRpyVersionSpec reply(this);
        reply.status = 0;
        reply.version1 = kDrumVersion1;
        reply.version2 = kDrumVersion2;
        Transmit(reply);
    }
    void SendProtocols() {
        Ctrl::CRpyProtocol reply(this);
        reply.present[Pexa::Port::kProtocolCtrl] = true;
        reply.version[Pexa::Port::kProtocolCtrl] = 0;
        if (options.dump) {
            reply.present[Pexa::Port::kProtocolProgDump] = true;
            reply.version[Pexa::Port::kProtocolProgDump] = options.dumpVersion;
        }
        Transmit(reply);
    }
    void Transmit(Pexa::Port::CMsgBase& message) {
        uint8_t buffer[kFrameBufferSize] = {};
        CBitStream stream(buffer, kFrameBufferSize * 8);
        message.Pack(stream);
        Send(stream);
    }

    const Options options; // a copy: the handler may outlive the caller's record
};

CDrum::CDrum(const Options& options)
    : port(std::make_unique<CDrumPort>()), ctrl(std::make_unique<CDrumCtrl>(port.get(), options)) {
}

CDrum::~CDrum() {
    ctrl.reset(); // leaves the port before the port goes
}

void CDrum::OnMessage(const std::vector<uint8_t>& message,
                      std::vector<std::vector<uint8_t>>& replies) {
    // Nothing the drum answers is anywhere near this long.
    if (message.empty() || message.size() > kMaxMessageSize)
        return;
    // The port reads the frame in place; a copy keeps the caller's bytes const.
    std::vector<uint8_t> frame(message);
    CBitStream stream(frame.data(), static_cast<uint32_t>(frame.size() * 8));
    port->SetSink(&replies);
    port->Receive(stream);
    port->SetSink(nullptr);
}

} // namespace Emulator
