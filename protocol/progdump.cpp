#include "protocol/progdump.h"

#include "pexa/port/bitstream.h"
#include "pexa/port/frame.h"
#include "pexa/port/packers.h"
#include "pexa/port/port_base.h"
#include "pexa/protocol/progdump/progdump_messages.h"

namespace Protocol::ProgDump {

namespace Msg = Pexa::Protocol::ProgDump;

namespace {

// The frames that answer a request: the longest program a drum sends is as
// long as the longest that it takes; an acknowledgement has three body bytes.
constexpr uint32_t kLongestReplyBytes = CRequestTimer::kBufferSize;
constexpr uint32_t kAckBytes = Pexa::Port::kMinFrameSize + 3;

} // namespace

wxString GetResultName(DrumResult code) {
    switch (code) {
    case DrumResult::kSuccess:
        return "Success";
    case DrumResult::kNoFile:
        return "File does not exist";
    case DrumResult::kProtected:
        return "Memory is protected";
    case DrumResult::kChecksum:
        return "Checksum error";
    case DrumResult::kWriteError:
        return "Write error";
    case DrumResult::kReadError:
        return "Read error";
    }
    return "Unknown error";
}

wxString GetStatusName(Status code) {
    switch (code) {
    case Status::kSuccess:
        return "Success";
    case Status::kNoReply:
        return "No reply";
    case Status::kBusy:
        return "Busy";
    case Status::kError:
        break;
    }
    return "Error";
}

CProgDump::CProgDump(Pexa::Port::CPortBase* portToUse, IProgDump* listenerToUse)
    : CProgDumpBase(portToUse, Msg::kReceiveBufferSize, Msg::kSystemFieldMask,
                    Msg::kProgDumpVersion),
      listener(listenerToUse), registration(portToUse, *this) {
}

bool CProgDump::RequestProgram(uint8_t bank, uint8_t program) {
    if (pending != Pending::kIdle) {
        errorText = GetStatusName(Status::kBusy);
        return false;
    }
    Msg::CQryPerf_File query(this);
    query.location = bank | Msg::kLocationBase;
    query.program = program;
    pending = Pending::kAwaitProgram;
    pendingLocation = query.location;
    pendingProgram = query.program;
    // A query that could not even be written (no port) is still timed, so
    // that it ends like a lost one.
    if (!timer.SendRequest(query, timer.GetTiming().budgetMs, kLongestReplyBytes))
        timer.TimeUnsentRequest(timer.GetTiming().budgetMs);
    return true;
}

// A program that gets no acknowledgement is sent again as it is. That is
// harmless even when the drum did store it (only the acknowledgement was
// lost): the same bytes land in the same slot again, and every send of a job
// to that slot carries the same program, so no order of arrival can leave
// another program there.
bool CProgDump::SendProgram(const uint8_t* data, uint32_t size, uint8_t attribute, uint8_t bank,
                            uint8_t program) {
    if (pending != Pending::kIdle) {
        errorText = GetStatusName(Status::kBusy);
        return false;
    }
    if (size > kMaxSendSize) {
        errorText = wxString::Format("Program too large to send: %u bytes (at most %u)", size,
                                     kMaxSendSize);
        return false;
    }
    if (!Pexa::Port::CanPackBytes(size, data)) {
        errorText = "Program data cannot be sent whole: the last bits would be lost";
        return false;
    }
    Msg::CDtaPerf_File message(this, Msg::kSystemFieldMask);
    message.location = bank | Msg::kLocationBase;
    message.program = program;
    message.attribute = attribute;
    message.data = data;
    message.size = size;
    pending = Pending::kAwaitAck;
    pendingLocation = message.location;
    pendingProgram = message.program;
    if (!timer.SendRequest(message, timer.GetTiming().budgetMs, kAckBytes)) {
        pending = Pending::kIdle;
        errorText = "Program could not be sent";
        return false;
    }
    return true;
}

bool CProgDump::Answers(uint8_t location, uint8_t program) const {
    return location == pendingLocation && program == pendingProgram;
}

void CProgDump::EndRequest() {
    timer.ReplyArrived(receivedBytes);
    pending = Pending::kIdle;
}

void CProgDump::OnNoReply() {
    // The request is over: a reply that still comes is dropped, and the next
    // request may go out at once.
    const Pending was = pending;
    pending = Pending::kIdle;
    errorText = "No reply from drum";
    if (was == Pending::kAwaitProgram)
        listener->OnProgram(Result::kNoReply, ProgramInfo());
    else if (was == Pending::kAwaitAck)
        listener->OnAck(Result::kNoReply);
}

void CProgDump::OnReceive(Pexa::Port::CBitStream& stream, const Pexa::Port::HeaderInfo& header) {
    receivedBytes = header.payloadLength + Pexa::Port::kMinFrameSize;
    CProgDumpBase::OnReceive(stream, header);
}

void CProgDump::OnDtaPerf_File(Msg::CDtaPerf_File& msg) {
    if (pending != Pending::kAwaitProgram || !Answers(msg.location, msg.program))
        return;
    EndRequest();
    ProgramInfo info;
    info.location = msg.location;
    info.program = msg.program;
    info.attribute = msg.attribute;
    info.size = msg.size;
    info.data = msg.data;
    listener->OnProgram(Result::kOk, info);
}

void CProgDump::OnAckPerf_File(Msg::CAckPerf_File& msg) {
    if (pending == Pending::kIdle || !Answers(msg.location, msg.program))
        return;
    const Pending was = pending;
    EndRequest();
    const auto result = static_cast<DrumResult>(msg.result);
    if (was == Pending::kAwaitProgram) {
        if (result == DrumResult::kNoFile) {
            // The slot holds no program.
            listener->OnAck(Result::kOk);
            return;
        }
        errorText = result == DrumResult::kSuccess ? wxString("Drum answered without the program")
                                                   : GetResultName(result);
        listener->OnAck(Result::kFailed);
        return;
    }
    if (result == DrumResult::kSuccess) {
        listener->OnAck(Result::kOk);
        return;
    }
    errorText = GetResultName(result);
    listener->OnAck(Result::kFailed);
}

} // namespace Protocol::ProgDump
