#pragma once
// The program's end of the program dump protocol: asks the drum for one stored
// program or sends it one, waits for the answer under a time-out and tells
// its listener every outcome. It knows nothing of banks as wholes. It keeps
// what it waits for itself: a reply counts only when it is of the awaited
// kind for the same location and program; anything else (a stray, a
// duplicate caused by a resend, a late reply of an earlier request, another
// program's traffic on the same drum) is dropped and leaves the timer running.
#include <cstdint>
#include <wx/string.h>

#include "pexa/protocol/progdump/progdump_base.h"
#include "protocol/request_timer.h"

namespace Pexa::Port {
class CPortBase;
} // namespace Pexa::Port

namespace Protocol::ProgDump {

// What CProgDump waits for.
enum class Pending : int32_t {
    kIdle = 0,         // nothing outstanding
    kAwaitProgram = 1, // a program was asked for; its data are awaited
    kAwaitAck = 2,     // a program was sent; its acknowledgement is awaited
};

// Results handed to the listener.
enum class Result : int32_t {
    kOk = 0,      // done (program arrived, stored, or the slot is empty)
    kFailed = 1,  // the drum refused or failed: GetErrorText says why
    kNoReply = 2, // no answer within the time-out
};

// The drum's result codes (the `result` byte of its acknowledgement).
enum class DrumResult : int32_t {
    kSuccess = 0,
    kNoFile = 1,
    kProtected = 2,
    kChecksum = 3,
    kWriteError = 4,
    kReadError = 5,
};

// Transfer status codes of the queue entries.
enum class Status : int32_t {
    kSuccess = 0,
    kError = 1,
    kNoReply = 2,
    kBusy = 3,
};

// The largest program that one data message can carry out.
constexpr uint32_t kMaxSendSize = 245;

// Name of a drum result code ("Unknown error" for codes outside 0 to 5).
wxString GetResultName(DrumResult code);
// Name of a transfer status code ("Error" for 1 and unknown codes).
wxString GetStatusName(Status code);

// A program that has arrived.
struct ProgramInfo {
    int32_t location = 0; // 0x40 plus the bank index
    int32_t program = 0;
    int32_t attribute = 0;
    uint32_t size = 0;
    const uint8_t* data = nullptr; // shared receive buffer: valid only during the call
};

// Listener of CProgDump; never owned by it.
class IProgDump {
public:
    virtual ~IProgDump() = default;
    // Outcome of RequestProgram: kOk with the program, or kNoReply (then
    // `info` must not be read). An empty slot ends in OnAck(Result::kOk).
    virtual void OnProgram(Result result, const ProgramInfo& info) = 0;
    // Outcome ending in an acknowledgement: kOk, kFailed (see GetErrorText)
    // or kNoReply.
    virtual void OnAck(Result result) = 0;
};

class CProgDump : public Pexa::Protocol::ProgDump::CProgDumpBase {
public:
    // Registers under protocol 8 in `port` (which may be null: then nothing
    // is sent or received) until it is destroyed; `listener` hears every outcome.
    CProgDump(Pexa::Port::CPortBase* portToUse, IProgDump* listener);

    // Asks for program `program` (0 to 49) of bank `bank` (0 to 7). A query
    // that cannot go out is timed all the same, so it ends in Result::kNoReply.
    // False (errorText "Busy", nothing sent) while another request waits.
    bool RequestProgram(uint8_t bank, uint8_t program);
    // Sends `size` bytes at `data` (read during the call only) as program
    // `program` of bank `bank`. Returns whether it went out; false (nothing
    // sent, no time-out, errorText set) while another request waits, for more
    // than kMaxSendSize bytes, for data the 7-bit form cannot carry whole, or
    // when it cannot be written.
    bool SendProgram(const uint8_t* data, uint32_t size, uint8_t attribute, uint8_t bank,
                     uint8_t program);
    wxString GetErrorText() const { return errorText; }
    // What the handler waits for now.
    Pending GetPending() const { return pending; }
    // A new job starts on the same drum: what the replies so far taught
    // stays, a longer wait left by the last job's resends does not.
    void BeginJob() { timer.EndBackOff(); }
    // The timer of the request under way.
    CRequestTimer& GetTimer() { return timer; }
    const CRequestTimer& GetTimer() const { return timer; }

    // Notes each received frame's length, which times the reply, and reads it.
    void OnReceive(Pexa::Port::CBitStream& stream, const Pexa::Port::HeaderInfo& header) override;

    // CProgDumpBase: a program and an acknowledgement are acted on when they
    // answer the request that waits (see above). A request answered by an
    // acknowledgement with result 0 (the drum sent no program) fails with the
    // text "Drum answered without the program".
    void OnDtaPerf_File(Pexa::Protocol::ProgDump::CDtaPerf_File& msg) override;
    void OnAckPerf_File(Pexa::Protocol::ProgDump::CAckPerf_File& msg) override;
    void OnReqSendCC(Pexa::Protocol::ProgDump::CReqSendCC&) override {}
    void OnQryPerf_File(Pexa::Protocol::ProgDump::CQryPerf_File&) override {}
    void OnQryPerf_EditBuffer(Pexa::Protocol::ProgDump::CQryPerf_EditBuffer&) override {}
    void OnQryPatch_File(Pexa::Protocol::ProgDump::CQryPatch_File&) override {}
    void OnQryPatch_EditBuffer(Pexa::Protocol::ProgDump::CQryPatch_EditBuffer&) override {}
    void OnDtaPerf_EditBuffer(Pexa::Protocol::ProgDump::CDtaPerf_EditBuffer&) override {}
    void OnDtaPatch_File(Pexa::Protocol::ProgDump::CDtaPatch_File&) override {}
    void OnDtaPatch_EditBuffer(Pexa::Protocol::ProgDump::CDtaPatch_EditBuffer&) override {}

private:
    // The drum stayed silent through every attempt.
    void OnNoReply();
    // Whether a reply for `location` and `program` answers the waiting request.
    bool Answers(uint8_t location, uint8_t program) const;
    // The request has ended: nothing waits any more.
    void EndRequest();

    Pending pending = Pending::kIdle;
    uint8_t pendingLocation = 0;
    uint8_t pendingProgram = 0;
    uint32_t receivedBytes = 0; // of the frame being read
    IProgDump* listener;
    wxString errorText;
    CRequestTimer timer{*this, [this] { OnNoReply(); }};
    Pexa::Port::CRegistration registration; // last: it goes first
};

} // namespace Protocol::ProgDump
