// CCtrl: registration, the handshake's state machine and the result names.
#include <gtest/gtest.h>
#include <vector>

#include "pexa/port/protocol_base.h"
#include "pexa/protocol/ctrl/ctrl_messages.h"
#include "protocol/ctrl.h"
#include "tests/support/ctrl_frames.h"
#include "tests/support/test_port.h"

namespace {

using CtrlTest::Bytes;
using PexaTest::CTestPort;
using Protocol::CCtrl;

// Keeps the results in arrival order, so a test compares the whole sequence and notices a missing,
// extra or repeated callback as well as a wrong code.
class CResultLog : public Protocol::ICtrl {
public:
    void OnCtrlResult(Protocol::CtrlResult result) override { results.push_back(result); }
    std::vector<Protocol::CtrlResult> results;
};

// The first query as the engine sends it; leaves the handler awaiting the version-spec reply.
void SendFirstQuery(CCtrl& ctrl) {
    // The query is built on the handler and sent through it, so what reaches the port is the
    // handler's own output and the reply timer starts as in real use.
    Pexa::Protocol::Ctrl::CQryVersionSpec query(&ctrl);
    query.selector = 0;
    ctrl.Request(query);
    // Request leaves the state to its caller. Without this step the handler would stay in kIdle,
    // where the scenarios below expect a version-spec reply to be dropped.
    ctrl.SetState(CCtrl::kAwaitSpec);
}

TEST(CtrlResultName, NamesEveryCode) {
    // The codes are plain integers so that the table can also hold values outside the named
    // results: 3, -1 and 1000 must get the same text as code 1.
    const struct {
        int32_t code;
        const char* name;
    } cases[] = {
        {0, "Success"},       {1, "Unknown error"},  {2, "No reply"},
        {3, "Unknown error"}, {-1, "Unknown error"}, {1000, "Unknown error"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Protocol::GetCtrlResultName(static_cast<Protocol::CtrlResult>(c.code)), c.name)
            << "code " << c.code;
}

TEST(Ctrl, RegistersUnderSevenAndLeavesOnDestruction) {
    CTestPort port;
    CResultLog log;
    {
        // The inner scope ends the handler's life before the port's, so the lookup after it sees
        // what the destructor left behind.
        CCtrl ctrl(&port, &log);
        EXPECT_EQ(port.GetProtocol(7), &ctrl);
        EXPECT_EQ(static_cast<Pexa::Port::CProtocolBase&>(ctrl).GetId(), 7u);
    }
    // A number that nobody holds yields the shared dummy, not null. The comparison is by address,
    // so another dummy object would fail it.
    EXPECT_EQ(port.GetProtocol(7), &Pexa::Port::CProtocolDummy::Shared());
}

TEST(Ctrl, StartsIdleWithNothingRecorded) {
    CTestPort port;
    CResultLog log;
    CCtrl ctrl(&port, &log);
    EXPECT_EQ(ctrl.GetState(), CCtrl::kIdle);
    // All 32 bits set means that nothing has been recorded yet. It differs from 0xFFFF, which the
    // same getters give after a reply with status 3.
    EXPECT_EQ(ctrl.GetSpecVersion1(), 0xFFFFFFFFu);
    EXPECT_EQ(ctrl.GetSpecVersion2(), 0xFFFFFFFFu);
    EXPECT_FALSE(ctrl.GetDumpPresent());
    EXPECT_EQ(ctrl.GetDumpVersion(), 0xFFFFFFFFu);
    EXPECT_TRUE(port.sent.empty());
    EXPECT_TRUE(log.results.empty());
}

TEST(Ctrl, WithoutPortSendsNothingAndStillTimesTheRequest) {
    CResultLog log;
    CCtrl ctrl(nullptr, &log);
    int64_t now = 0;
    // The timer reads this variable by reference, so adding to it moves the clock and the test
    // spends no real time waiting.
    ctrl.GetTimer().SetClock([&] { return now; });
    SendFirstQuery(ctrl);
    EXPECT_TRUE(ctrl.GetTimer().IsRunning());
    // The attempts left reach 0 when the budget is used up. Each round moves the clock by the wait
    // of the current attempt, read before OnTimeout can set up the next one.
    while (ctrl.GetTimer().GetAttempts() > 0) {
        now += ctrl.GetTimer().GetInterval();
        ctrl.GetTimer().OnTimeout();
    }
    // The waits of the attempts add up to the whole budget, and the listener hears of the failure
    // once, not once per attempt.
    EXPECT_EQ(now, 5000);
    EXPECT_EQ(log.results, std::vector<Protocol::CtrlResult>{Protocol::CtrlResult::kNoReply});
}

TEST(Ctrl, FirstQueryIsTheWorkedFrameAndStartsTheTimeout) {
    CTestPort port;
    CResultLog log;
    CCtrl ctrl(&port, &log);
    SendFirstQuery(ctrl);
    ASSERT_EQ(port.sent.size(), 1u);
    EXPECT_EQ(port.sent[0], CtrlTest::kQryVersionSpec);
    EXPECT_TRUE(ctrl.GetTimer().IsRunning());
    EXPECT_EQ(ctrl.GetTimer().GetInterval(), 1000); // the first attempt of a 5000 ms budget
    EXPECT_TRUE(ctrl.GetTimer().IsOneShot());
}

// A version-spec reply is recorded (status 3: no valid versions) and the
// protocol list is asked for next, timed.
TEST(Ctrl, SpecReplyRecordsVersionsAndAsksForProtocols) {
    const struct {
        const char* description;
        uint32_t status;
        uint32_t version1;
        uint32_t version2;
    } cases[] = {
        {"valid versions", 0, 0x0102u, 3u},
        {"status 3: no valid versions", 3, 0xFFFFu, 0xFFFFu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        CTestPort port;
        CResultLog log;
        CCtrl ctrl(&port, &log);
        SendFirstQuery(ctrl);
        // Both cases receive the same versions, 0x0102 and 3, and differ in the status alone. With
        // status 3 the numbers in the frame must be ignored and 0xFFFF recorded for both.
        port.Receive(CtrlTest::RpyVersionSpec(c.status, 0x0102, 3));
        EXPECT_EQ(ctrl.GetSpecVersion1(), c.version1);
        EXPECT_EQ(ctrl.GetSpecVersion2(), c.version2);
        EXPECT_EQ(ctrl.GetState(), CCtrl::kAwaitProtocols);
        // The handler sends its next query from within Receive, so it is already here. The
        // assertion stops the test before sent[1] is read from a list that is too short.
        ASSERT_EQ(port.sent.size(), 2u);
        EXPECT_EQ(port.sent[1], CtrlTest::kQryProtocol);
        EXPECT_TRUE(ctrl.GetTimer().IsRunning()) << "the protocol query is timed";
        EXPECT_TRUE(log.results.empty());
    }
}

// One step of a handshake scenario: a frame from the drum or the time-out.
struct Step {
    // The replay loop treats only Timeout and Resend specially. The other kinds all hand their
    // frame to the port; their names just make the table readable.
    enum Kind { Spec, Protocols, Timeout, Resend, Frame } kind;
    Bytes frame; // for Protocols and Frame
};

Step SpecReply() {
    return {Step::Spec, CtrlTest::RpyVersionSpec(0, 1, 2)};
}
// Without an argument this is the list that the scenarios expect to end with dump version 3.
Step Protocols(Bytes frame = CtrlTest::RpyProtocolGood()) {
    return {Step::Protocols, frame};
}
// The drum stays silent for the whole budget.
Step Timeout() {
    return {Step::Timeout, {}};
}
// One attempt's timer runs out.
Step Resend() {
    return {Step::Resend, {}};
}
// For frames that the handler should never see or should refuse, passed on exactly as built.
Step Raw(Bytes frame) {
    return {Step::Frame, frame};
}

// One handshake, replayed from the first query, with the state expected after its last step. The
// first query counts in framesSent, so the number is at least 1 even if nothing is answered.
struct Scenario {
    const char* description;
    std::vector<Step> steps;
    std::vector<int32_t> results;
    int32_t finalState;
    bool dumpPresent;
    uint32_t dumpVersion;
    size_t framesSent;
    bool timerRunning;
};

TEST(Ctrl, HandshakeScenarios) {
    const uint32_t none = 0xFFFFFFFF;
    const Bytes badChecksum = [] {
        Bytes f = CtrlTest::RpyVersionSpec(0, 1, 2);
        // The last byte closes the frame and the one before it is the checksum. Flipping its
        // lowest bit makes it wrong but leaves it a valid 7-bit data byte, so the checksum is the
        // one thing at odds.
        f[f.size() - 2] ^= 0x01;
        return f;
    }();
    const Bytes otherMaker = [] {
        Bytes f = CtrlTest::RpyVersionSpec(0, 1, 2);
        // In a SysEx frame the manufacturer's id follows the opening 0xF0, so changing byte 1
        // makes the reply another maker's.
        f[1] = 0x41;
        return f;
    }();
    const auto Idle = CCtrl::kIdle, Spec = CCtrl::kAwaitSpec, List = CCtrl::kAwaitProtocols;
    // clang-format off
    const Scenario scenarios[] = {
        // description, steps, results, final state, dump present, dump version, frames sent, timer
        {"drum answers both queries", {SpecReply(), Protocols()}, {0}, Idle, true, 3, 2, false},
        {"protocol 8 in version 2 is still a complete handshake",
         {SpecReply(), Protocols(CtrlTest::RpyProtocol({{7, 0}, {8, 2}}))}, {0}, Idle, true, 2, 2, false},
        {"protocol 8 missing",
         {SpecReply(), Protocols(CtrlTest::RpyProtocol({{7, 0}}))}, {0}, Idle, false, 0, 2, false},
        {"empty protocol list",
         {SpecReply(), Protocols(CtrlTest::RpyProtocol({}))}, {0}, Idle, false, 0, 2, false},
        {"pairs numbered 15 or more are dropped, the rest count",
         {SpecReply(), Protocols(CtrlTest::RpyProtocol({{8, 3}, {20, 1}, {2, 5}}))}, {0}, Idle, true, 3, 2, false},
        {"number 15 does not reach slot 8",
         {SpecReply(), Protocols(CtrlTest::RpyProtocol({{15, 3}, {7, 0}}))}, {0}, Idle, false, 0, 2, false},
        {"no reply at all: five attempts in the budget", {Timeout()}, {2}, Spec, false, none, 5, false},
        {"late spec reply still completes", {Timeout(), SpecReply(), Protocols()}, {2, 0}, Idle, true, 3, 6, false},
        {"no reply to the protocol query", {SpecReply(), Timeout()}, {2}, List, false, none, 6, false},
        {"late protocol list still completes", {SpecReply(), Timeout(), Protocols()}, {2, 0}, Idle, true, 3, 6, false},
        {"second spec reply is dropped and the timer runs on", {SpecReply(), SpecReply()}, {}, List, false, none, 2, true},
        {"protocol list after a dropped spec reply completes",
         {SpecReply(), SpecReply(), Protocols()}, {0}, Idle, true, 3, 2, false},
        {"protocol list before the version-spec reply is dropped", {Protocols()}, {}, Spec, false, none, 1, true},
        {"unrequested protocol list after completion is dropped",
         {SpecReply(), Protocols(), Protocols()}, {0}, Idle, true, 3, 2, false},
        {"spec reply after completion is dropped", {SpecReply(), Protocols(), SpecReply()}, {0}, Idle, true, 3, 2, false},
        {"a lost spec reply is asked for again", {Resend(), SpecReply(), Protocols()}, {0}, Idle, true, 3, 3, false},
        {"a lost protocol list is asked for again",
         {SpecReply(), Resend(), Protocols()}, {0}, Idle, true, 3, 3, false},
        {"control frame of version 1 reaches no handler",
         {Raw(CtrlTest::MakeFrame(7, 1, 7, {0, 0, 0, 0, 0, 0, 0}))}, {}, Spec, false, none, 1, true},
        {"control frame of type 10 reaches no handler",
         {Raw(CtrlTest::MakeFrame(7, 0, 10, {}))}, {}, Spec, false, none, 1, true},
        {"program dump frame is not for the control handler",
         {Raw(CtrlTest::MakeFrame(8, 3, 7, {0x40, 0x00}))}, {}, Spec, false, none, 1, true},
        {"reply with a bad checksum is dropped", {Raw(badChecksum)}, {}, Spec, false, none, 1, true},
        {"reply from another maker is dropped", {Raw(otherMaker)}, {}, Spec, false, none, 1, true},
    };
    // clang-format on
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.description);
        CTestPort port;
        CResultLog log;
        // A fresh handler for each scenario keeps recorded versions and timer state from leaking
        // into the next. Declared after the port and the log, it is destroyed before them, as it
        // must be because it leaves the port in its destructor.
        CCtrl ctrl(&port, &log);
        int64_t now = 0;
        // The clock is replaced before the first query, so the budget is counted from the
        // simulated time 0.
        ctrl.GetTimer().SetClock([&] { return now; });
        SendFirstQuery(ctrl);
        for (const Step& step : s.steps) {
            if (step.kind == Step::Timeout) {
                // Silence through every attempt: each timer runs out in turn.
                while (ctrl.GetTimer().GetAttempts() > 0) {
                    // The wait has to be read first, because OnTimeout may start another attempt
                    // with a wait of its own.
                    now += ctrl.GetTimer().GetInterval();
                    // A timer that has fired no longer runs. Stopping it after OnTimeout instead
                    // would stop the timer of the attempt that OnTimeout has just started.
                    ctrl.GetTimer().StopTimeout();
                    ctrl.GetTimer().OnTimeout();
                }
            } else if (step.kind == Step::Resend) {
                // Just one attempt runs out here. The rest of the budget remains, so a reply in
                // the next step is still in time and no failure is reported.
                now += ctrl.GetTimer().GetInterval();
                ctrl.GetTimer().StopTimeout();
                ctrl.GetTimer().OnTimeout();
            } else {
                port.Receive(step.frame);
            }
        }
        // The results become plain numbers to match the table, where 0 is success and 2 is no
        // reply.
        std::vector<int32_t> codes;
        for (Protocol::CtrlResult result : log.results)
            codes.push_back(static_cast<int32_t>(result));
        EXPECT_EQ(codes, s.results);
        EXPECT_EQ(ctrl.GetState(), s.finalState);
        EXPECT_EQ(ctrl.GetDumpPresent(), s.dumpPresent);
        EXPECT_EQ(ctrl.GetDumpVersion(), s.dumpVersion);
        // Resends count too. A late spec reply gives 6: five attempts at the first query, then one
        // protocol query. A single lost spec reply gives 3: two attempts, then the protocol query.
        EXPECT_EQ(port.sent.size(), s.framesSent);
        // A dropped frame must leave the timer running; otherwise a stray frame could end the wait
        // without any result.
        EXPECT_EQ(ctrl.GetTimer().IsRunning(), s.timerRunning);
    }
}

TEST(Ctrl, EveryQueryReusesTheStartOfTheBuffer) {
    CTestPort port;
    CResultLog log;
    CCtrl ctrl(&port, &log);
    SendFirstQuery(ctrl);
    // The reply makes the handler send its second query on its own, and that query goes into the
    // same buffer as the first.
    port.Receive(CtrlTest::RpyVersionSpec(0, 1, 2));
    // The protocol query overwrote the first bytes of the one buffer.
    const uint8_t* buffer = ctrl.GetTimer().GetBuffer();
    // Only the length of the protocol query is compared; what lies behind it in the buffer is left
    // unchecked.
    EXPECT_EQ(Bytes(buffer, buffer + CtrlTest::kQryProtocol.size()), CtrlTest::kQryProtocol);
}

} // namespace
