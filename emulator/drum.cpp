#include "emulator/drum.h"

#include "pexa/port/bitstream.h"
#include "pexa/port/collecting_port.h"
#include "pexa/protocol/ctrl/ctrl_base.h"
#include "pexa/protocol/ctrl/ctrl_messages.h"
#include "pexa/protocol/progdump/progdump_base.h"
#include "pexa/protocol/progdump/progdump_messages.h"

namespace Emulator {

namespace Ctrl = Pexa::Protocol::Ctrl;
namespace Dump = Pexa::Protocol::ProgDump;
using Pexa::Port::CBitStream;
using Pexa::Port::CProtocolBase;

namespace {

// The drum's own version numbers in its version-spec reply; the manager
// records them and gives them no meaning.
constexpr uint16_t kDrumVersion1 = 1;
constexpr uint16_t kDrumVersion2 = 2;
constexpr uint32_t kFrameBufferSize = 292;
constexpr size_t kMaxMessageSize = 65536;

// Writes `message` into a frame and sends it through `protocol`.
void TransmitVia(CProtocolBase* protocol, Pexa::Port::CMsgBase& message) {
    uint8_t buffer[kFrameBufferSize] = {};
    CBitStream stream(buffer, kFrameBufferSize * 8);
    message.Pack(stream);
    protocol->Send(stream);
}

} // namespace

// Collects the frames the drum's protocol sends instead of writing them to a
// device, so that the main loop can delay and log them.
class CDrumPort : public Pexa::Port::CCollectingPort {};

// The drum's control protocol handler: it answers the two queries of the
// handshake and ignores everything else.
class CDrumCtrl : public Ctrl::CCtrlBase {
public:
    CDrumCtrl(CDrumPort* drumPort, const Options& behaviour)
        : CCtrlBase(drumPort), options(behaviour), registration(drumPort, *this) {}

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
    void Transmit(Pexa::Port::CMsgBase& message) { TransmitVia(this, message); }

    const Options options;                  // a copy: the handler may outlive the caller's record
    Pexa::Port::CRegistration registration; // last: it goes first
};

namespace {

// Result codes of the drum's acknowledgement.
constexpr uint8_t kResultSuccess = 0;
constexpr uint8_t kResultNoFile = 1;
constexpr uint8_t kResultWriteError = 4;

// Bank and slot of a location and program byte; false when they name none.
bool ToSlot(uint8_t location, uint8_t program, int& bank, int& slot) {
    bank = location - Dump::kLocationBase;
    slot = program;
    return Pexa::Bank::IsBankIndex(bank) && Pexa::Bank::IsSlot(slot);
}

} // namespace

// The drum's program dump handler: answers a program query from memory and
// stores a program it is sent. Everything else is ignored.
class CDrumProgDump : public Dump::CProgDumpBase {
public:
    CDrumProgDump(CDrumPort* drumPort, const Options& behaviour, CProgramMemory& programs)
        : CProgDumpBase(drumPort, Dump::kReceiveBufferSize, Dump::kSystemFieldMask,
                        Dump::kProgDumpVersion),
          options(behaviour), memory(programs), registration(drumPort, *this) {}

    void OnQryPerf_File(Dump::CQryPerf_File& query) override {
        if (!Answering())
            return;
        Remember(query.location, query.program, true);
        Answer(query);
    }
    void Answer(Dump::CQryPerf_File& query) {
        int bank = 0;
        int slot = 0;
        const Program& program = ToSlot(query.location, query.program, bank, slot)
                                     ? memory.Get(bank, slot)
                                     : memory.Get(-1, -1);
        if (!program.present) {
            Acknowledge(query.location, query.program, kResultNoFile);
            return;
        }
        Dump::CDtaPerf_File reply(this, Dump::kSystemFieldMask);
        reply.location = query.location;
        reply.program = query.program;
        reply.attribute = program.attribute;
        reply.data = program.data.data();
        reply.size = static_cast<uint32_t>(program.data.size());
        Transmit(reply);
    }
    void OnDtaPerf_File(Dump::CDtaPerf_File& message) override {
        if (!Answering())
            return;
        Remember(message.location, message.program, false);
        int bank = 0;
        int slot = 0;
        if (!ToSlot(message.location, message.program, bank, slot) ||
            message.size > kMaxProgramSize) {
            Acknowledge(message.location, message.program, kResultWriteError);
            return;
        }
        const int result = options.bankResult[bank];
        if (result == kResultSuccess) {
            Program program;
            program.present = true;
            program.attribute = message.attribute;
            program.data.assign(message.data, message.data + message.size);
            memory.Set(bank, slot, program);
        }
        Acknowledge(message.location, message.program, static_cast<uint8_t>(result));
    }
    // After a query or a program sent: the same answer for the slot 25 further on,
    // as another program talking to this drum would get.
    void SendStray() {
        if (!lastValid)
            return;
        const uint8_t other = static_cast<uint8_t>((lastProgram + kBankSlots / 2) % kBankSlots);
        if (lastWasQuery) {
            Dump::CQryPerf_File query(this);
            query.location = lastLocation;
            query.program = other;
            Answer(query);
        } else {
            Acknowledge(lastLocation, other, kResultSuccess);
        }
    }
    void OnReqSendCC(Dump::CReqSendCC&) override {}
    void OnQryPerf_EditBuffer(Dump::CQryPerf_EditBuffer&) override {}
    void OnQryPatch_File(Dump::CQryPatch_File&) override {}
    void OnQryPatch_EditBuffer(Dump::CQryPatch_EditBuffer&) override {}
    void OnDtaPerf_EditBuffer(Dump::CDtaPerf_EditBuffer&) override {}
    void OnDtaPatch_File(Dump::CDtaPatch_File&) override {}
    void OnDtaPatch_EditBuffer(Dump::CDtaPatch_EditBuffer&) override {}
    void OnAckPerf_File(Dump::CAckPerf_File&) override {}

    int answered = 0;
    bool lastValid = false; // cleared before each frame; set by an answered one

private:
    void Remember(uint8_t location, uint8_t program, bool query) {
        lastValid = true;
        lastLocation = location;
        lastProgram = program % kBankSlots;
        lastWasQuery = query;
    }
    // Whether this frame still gets an answer (--silent, --silent-after). A
    // silent drum neither answers nor stores: it is as good as unplugged.
    bool Answering() {
        if (options.silent || (options.silentAfter >= 0 && answered >= options.silentAfter))
            return false;
        ++answered;
        return true;
    }
    void Acknowledge(uint8_t location, uint8_t program, uint8_t result) {
        Dump::CAckPerf_File ack(this);
        ack.location = location;
        ack.program = program;
        ack.result = result;
        Transmit(ack);
    }
    void Transmit(Pexa::Port::CMsgBase& message) { TransmitVia(this, message); }

    const Options options;
    CProgramMemory& memory;
    uint8_t lastLocation = 0;
    uint8_t lastProgram = 0;
    bool lastWasQuery = false;
    Pexa::Port::CRegistration registration; // last: it goes first
};

CDrum::CDrum(const Options& options_)
    : options(options_), faults(options_.faultSeed), port(std::make_unique<CDrumPort>()),
      ctrl(std::make_unique<CDrumCtrl>(port.get(), options_)) {
    if (!options.empty)
        memory.Seed(options.seed);
    progDump = std::make_unique<CDrumProgDump>(port.get(), options, memory);
}

CDrum::~CDrum() {
    // Both leave the port before the port goes.
    progDump.reset();
    ctrl.reset();
}

int CDrum::GetProgramFrames() const {
    return progDump->answered;
}

void CDrum::OnMessage(const std::vector<uint8_t>& message,
                      std::vector<std::vector<uint8_t>>& replies) {
    // Nothing the drum answers is anywhere near this long.
    if (message.empty() || message.size() > kMaxMessageSize)
        return;
    // The port reads the frame in place; a copy keeps the caller's bytes const.
    if (Strikes(options.loseRequests)) {
        Note(struck.lostRequests, "lost-request", message);
        return;
    }
    std::vector<uint8_t> frame(message);
    CBitStream stream(frame.data(), static_cast<uint32_t>(frame.size() * 8));
    std::vector<std::vector<uint8_t>> answers;
    port->SetSink(&answers);
    progDump->lastValid = false;
    port->Receive(stream);
    if (progDump->lastValid && Strikes(options.strayReplies)) {
        progDump->SendStray();
        if (!answers.empty())
            Note(struck.strayReplies, "stray-reply", answers.back());
    }
    port->SetSink(nullptr);
    for (auto& answer : answers) {
        if (Strikes(options.loseReplies)) {
            Note(struck.lostReplies, "lost-reply", answer);
            continue;
        }
        // A flipped low bit of the first body byte keeps the frame's form; only
        // its checksum tells.
        if (answer.size() > 9 && Strikes(options.corruptReplies)) {
            answer[7] ^= 0x01;
            Note(struck.corruptedReplies, "corrupted-reply", answer);
        }
        replies.push_back(std::move(answer));
    }
}

void CDrum::Note(int& count, const char* kind, const std::vector<uint8_t>& frame) {
    ++count;
    if (faultLog)
        faultLog(kind, frame);
}

bool CDrum::Strikes(int percent) {
    if (percent <= 0)
        return false;
    return std::uniform_int_distribution<int>(0, 99)(faults) < percent;
}

} // namespace Emulator
