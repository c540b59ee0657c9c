// CProgDump: the frames of its two requests, how each reply and the time-out
// reach the listener, and the two name tables.
#include "protocol/progdump.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "pexa/port/protocol_base.h"
#include "tests/support/test_port.h"

namespace {

using namespace Protocol::ProgDump;
using Bytes = std::vector<uint8_t>;
using PexaTest::CTestPort;
using PexaTest::MakeFrame;

// After the four leading bytes come protocol 8, version 3 and type 7, then the slot: 0x42 is 0x40
// plus bank 2 and 0x11 is program 17. The checksum and the closing 0xF7 end the frame.
const Bytes kQuery = {0xF0, 0x33, 0x7F, 0x7F, 0x08, 0x03, 0x07, 0x42, 0x11, 0x3C, 0xF7};
// Each byte has its top bit set, which a MIDI data byte may not have, so none of them could travel
// unpacked.
const Bytes kSeven = {0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87};
// Type 8 carries the slot, the attribute 0x00 and kSeven as eight septets, highest bits first.
// 0x81 is 1000 0001: its upper seven bits give 0x40, and its last bit, followed by the upper six
// of 0x82, gives 0x60.
const Bytes kData = {0xF0, 0x33, 0x7F, 0x7F, 0x08, 0x03, 0x08, 0x42, 0x11, 0x00,
                     0x40, 0x60, 0x50, 0x38, 0x24, 0x16, 0x0D, 0x07, 0x35, 0xF7};

// One call the listener got; a program's data copied during the call.
struct Event {
    enum Kind { Program, Ack };
    Event(Kind k, int32_t r) : kind(k), result(r) {}

    Kind kind;
    int32_t result;
    int32_t location = 0;
    int32_t program = 0;
    int32_t attribute = 0;
    Bytes data;

    // Compares each field including the bytes, so whole lists of events can be checked with one
    // EXPECT_EQ.
    bool operator==(const Event& o) const {
        return kind == o.kind && result == o.result && location == o.location &&
               program == o.program && attribute == o.attribute && data == o.data;
    }
};

// GoogleTest uses this to print an event when a comparison fails. It gives the size of the data,
// not the bytes, so events that differ only there print alike.
std::ostream& operator<<(std::ostream& out, const Event& e) {
    return out << (e.kind == Event::Program ? "OnProgram(" : "OnAck(") << e.result << ", "
               << e.location << ", " << e.program << ", " << e.attribute << ", " << e.data.size()
               << " bytes)";
}

class CListener : public IProgDump {
public:
    void OnProgram(Result result, const ProgramInfo& info) override {
        Event e{Event::Program, static_cast<int32_t>(result)};
        // On any other result the fields stay 0, just as the expected events built by Program
        // leave them, so the two compare equal.
        if (result == Result::kOk) {
            e.location = info.location;
            e.program = info.program;
            e.attribute = info.attribute;
            e.data.assign(info.data, info.data + info.size);
        }
        events.push_back(e);
    }
    void OnAck(Result result) override {
        events.emplace_back(Event::Ack, static_cast<int32_t>(result));
    }
    std::vector<Event> events;
};

// Events name the listener's results by their codes: 0 ok, 1 failed, 2 no reply.
Event Program(int32_t result, Bytes data = {}, int32_t attribute = 0) {
    Event e{Event::Program, result};
    // The slot is fixed to bank 2, program 17, the one that the rows of the reply test ask for. A
    // failure carries no slot.
    if (result == 0) {
        e.location = 0x42;
        e.program = 0x11;
        e.attribute = attribute;
        e.data = std::move(data);
    }
    return e;
}
Event Ack(int32_t result) {
    return Event(Event::Ack, result);
}

// A drum acknowledgement, type 9, for the slot that the tests ask for by default. The result is
// the drum's own code, not the one the listener gets.
Bytes AckFrame(uint8_t result) {
    return MakeFrame(8, 3, 9, {0x42, 0x11, result});
}

TEST(ProgDumpNames, ResultAndStatusNames) {
    // The drum's codes are a different set from the listener's: 2 means protected memory here and
    // no reply in the table below. Codes without a name fall back to "Unknown error" here, but to
    // "Error" there.
    const std::pair<int32_t, const char*> results[] = {
        {0, "Success"},        {1, "File does not exist"}, {2, "Memory is protected"},
        {3, "Checksum error"}, {4, "Write error"},         {5, "Read error"},
        {6, "Unknown error"},  {9, "Unknown error"},       {-1, "Unknown error"}};
    for (const auto& [code, name] : results)
        EXPECT_EQ(GetResultName(static_cast<DrumResult>(code)), name) << code;
    const std::pair<int32_t, const char*> statuses[] = {
        {0, "Success"}, {1, "Error"}, {2, "No reply"}, {3, "Busy"}, {7, "Error"}, {-1, "Error"}};
    for (const auto& [code, name] : statuses)
        EXPECT_EQ(GetStatusName(static_cast<Status>(code)), name) << code;
}

TEST(ProgDump, RegistersUnderEightAndLeavesOnDestruction) {
    CTestPort port;
    CListener listener;
    {
        // Destroyed at the end of the inner scope while the port lives on, so the second lookup
        // shows that the handler has taken itself out.
        CProgDump dump(&port, &listener);
        EXPECT_EQ(port.GetProtocol(8), static_cast<Pexa::Port::CProtocolBase*>(&dump));
        EXPECT_EQ(dump.GetPending(), Pending::kIdle);
        EXPECT_TRUE(dump.GetErrorText().empty());
    }
    EXPECT_EQ(port.GetProtocol(8), &Pexa::Port::CProtocolDummy::Shared());
}

TEST(ProgDump, RequestProgramSendsTheWorkedFrameAndStartsTheTimeout) {
    CTestPort port;
    CListener listener;
    CProgDump dump(&port, &listener);
    dump.RequestProgram(2, 17);
    ASSERT_EQ(port.sent.size(), 1u);
    EXPECT_EQ(port.sent[0], kQuery);
    EXPECT_TRUE(dump.GetTimer().IsRunning());
    EXPECT_EQ(dump.GetTimer().GetInterval(), 1000); // the first attempt of a 5000 ms budget
    EXPECT_TRUE(dump.GetTimer().IsOneShot());
    // The pending state decides which kind of reply is accepted next; with kAwaitProgram that is
    // the program or an acknowledgement for the same slot.
    EXPECT_EQ(dump.GetPending(), Pending::kAwaitProgram);
}

TEST(ProgDump, SendProgramSendsTheWorkedFrameAndStartsTheTimeout) {
    CTestPort port;
    CListener listener;
    CProgDump dump(&port, &listener);
    // Bank 2, program 17 and attribute 0 become the bytes 0x42, 0x11 and 0x00 ahead of the septets
    // in kData.
    EXPECT_TRUE(dump.SendProgram(kSeven.data(), 7, 0x00, 2, 17));
    ASSERT_EQ(port.sent.size(), 1u);
    EXPECT_EQ(port.sent[0], kData);
    EXPECT_TRUE(dump.GetTimer().IsRunning());
    EXPECT_EQ(dump.GetTimer().GetInterval(), 1000); // the first attempt of a 5000 ms budget
}

// What cannot travel is refused before anything is sent or timed.
TEST(ProgDump, SendProgramRefusesWhatCannotTravel) {
    // One byte over the limit. The bytes are zero so that the rule about lost bits cannot be what
    // refuses them.
    const Bytes zeros(246, 0);
    const Bytes lastBitSet = {0x01}; // one byte: its last bit has no septet
    struct Row {
        const char* description;
        const uint8_t* data;
        uint32_t size;
        bool withPort;
        const char* error;
    };
    // Each row breaks one rule. The row without a port, for instance, sends seven zero bytes,
    // which are fine in size and in bits.
    const Row rows[] = {
        {"246 bytes", zeros.data(), 246, true,
         "Program too large to send: 246 bytes (at most 245)"},
        {"a last bit without septet", lastBitSet.data(), 1, true,
         "Program data cannot be sent whole: the last bits would be lost"},
        {"no port", zeros.data(), 7, false, "Program could not be sent"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.description);
        CTestPort port;
        CListener listener;
        CProgDump dump(row.withPort ? &port : nullptr, &listener);
        EXPECT_FALSE(dump.SendProgram(row.data, row.size, 0, 0, 0));
        EXPECT_TRUE(port.sent.empty());
        EXPECT_FALSE(dump.GetTimer().IsRunning());
        EXPECT_EQ(dump.GetErrorText(), row.error);
        // A refusal is told by the return value and the error text alone. A callback would look
        // like the outcome of a request that was never made.
        EXPECT_TRUE(listener.events.empty());
    }
}

TEST(ProgDump, SendProgramTakesTheLargestProgram) {
    CTestPort port;
    CListener listener;
    CProgDump dump(&port, &listener);
    const Bytes zeros(245, 0);
    EXPECT_TRUE(dump.SendProgram(zeros.data(), 245, 0, 7, 49));
    ASSERT_EQ(port.sent.size(), 1u);
    // 245 bytes are 35 groups of seven, which makes 280 septets. The 12 other bytes of the frame,
    // the same as in kData, bring it to 292.
    EXPECT_EQ(port.sent[0].size(), 292u);
}

// The drum stays silent: every attempt's timer runs out in turn.
void RunOutSilence(CProgDump& dump, int64_t& now) {
    // Takes the variable that the caller's clock reads, so raising it moves the handler's time.
    // The loop ends when no attempts are left, which is when the listener has been told.
    while (dump.GetTimer().GetAttempts() > 0) {
        // Read before OnTimeout, which may start the next attempt with a different wait.
        now += dump.GetTimer().GetInterval();
        dump.GetTimer().StopTimeout(); // the timer has fired: it runs no more
        dump.GetTimer().OnTimeout();
    }
}

TEST(ProgDump, RequestWithoutPortIsStillTimed) {
    CListener listener;
    CProgDump dump(nullptr, &listener);
    int64_t now = 0;
    dump.GetTimer().SetClock([&] { return now; });
    // Unlike SendProgram, a fetch without a port is accepted. It then ends like an unanswered one,
    // with a single no-reply event after the budget.
    EXPECT_TRUE(dump.RequestProgram(0, 0));
    EXPECT_TRUE(dump.GetTimer().IsRunning());
    RunOutSilence(dump, now);
    EXPECT_EQ(listener.events, std::vector<Event>{Program(2)});
}

struct Step {
    // Silence uses up all the attempts that are left, while Resend lets one run out and keeps the
    // request alive for the steps that follow.
    enum Kind { Frame, Silence, Resend } kind;
    Bytes frame;
};
Step Receive(Bytes frame) {
    return {Step::Frame, std::move(frame)};
}
// No reply for the whole budget.
Step Silence() {
    return {Step::Silence, {}};
}
// One attempt's timer runs out: the request goes out again.
Step Resend() {
    return {Step::Resend, {}};
}

// The septets are those of kSeven and the attribute is 5, so the program that must reach the
// listener is Program(0, kSeven, 5). The slot can be chosen, to make frames that do not match the
// request.
Bytes DataFrame(uint8_t location, uint8_t program) {
    return MakeFrame(8, 3, 8,
                     {location, program, 0x05, 0x40, 0x60, 0x50, 0x38, 0x24, 0x16, 0x0D, 0x07});
}
// The slot can be chosen here too, because an acknowledgement counts only if it names the slot
// that was asked for.
Bytes AckFrameFor(uint8_t location, uint8_t program, uint8_t result) {
    return MakeFrame(8, 3, 9, {location, program, result});
}

// Requests for bank 2, program 17 (location 0x42, program 0x11); a reply
// counts only for that request.
TEST(ProgDump, Replies) {
    // The same drum code means different things to the two. Code 1 answers a query for an empty
    // slot and counts as success; code 0 stores a sent program, but as the answer to a query it is
    // a failure, because no program came with it.
    enum Request { Query, Send };
    struct Row {
        const char* description;
        Request request;
        std::vector<Step> steps;
        // The complete list in order; an empty one says that the frame must not reach the listener
        // at all.
        std::vector<Event> events;
        Pending pendingAfter;
        bool timerRunning;
        const char* error;
        // Silence through the whole budget gives 5: the first frame and four resends.
        size_t framesSent;
    };
    const Bytes dataFrame = DataFrame(0x42, 0x11);
    // clang-format off
    const Row rows[] = {
        {"program arrives", Query, {Receive(dataFrame)}, {Program(0, kSeven, 5)}, Pending::kIdle, false, "", 1},
        {"empty slot", Query, {Receive(AckFrame(1))}, {Ack(0)}, Pending::kIdle, false, "", 1},
        {"request answered with success", Query, {Receive(AckFrame(0))}, {Ack(1)}, Pending::kIdle, false,
         "Drum answered without the program", 1},
        {"request answered with a read error", Query, {Receive(AckFrame(5))}, {Ack(1)}, Pending::kIdle, false,
         "Read error", 1},
        {"program stored", Send, {Receive(AckFrame(0))}, {Ack(0)}, Pending::kIdle, false, "", 1},
        {"memory protected", Send, {Receive(AckFrame(2))}, {Ack(1)}, Pending::kIdle, false,
         "Memory is protected", 1},
        {"unknown result", Send, {Receive(AckFrame(9))}, {Ack(1)}, Pending::kIdle, false, "Unknown error", 1},
        {"no program in the whole budget", Query, {Silence()}, {Program(2)}, Pending::kIdle, false,
         "No reply from drum", 5},
        {"no acknowledgement in the whole budget", Send, {Silence()}, {Ack(2)}, Pending::kIdle, false,
         "No reply from drum", 5},
        {"a lost reply is asked for again", Query, {Resend(), Receive(dataFrame)},
         {Program(0, kSeven, 5)}, Pending::kIdle, false, "", 2},
        {"a lost acknowledgement: the program is sent again", Send, {Resend(), Receive(AckFrame(0))},
         {Ack(0)}, Pending::kIdle, false, "", 2},
        // Dropped: none of these stops the timer.
        {"late program after the failure", Query, {Silence(), Receive(dataFrame)}, {Program(2)},
         Pending::kIdle, false, "No reply from drum", 5},
        {"late acknowledgement after the failure", Send, {Silence(), Receive(AckFrame(0))}, {Ack(2)},
         Pending::kIdle, false, "No reply from drum", 5},
        {"duplicate of the program", Query, {Receive(dataFrame), Receive(dataFrame)},
         {Program(0, kSeven, 5)}, Pending::kIdle, false, "", 1},
        {"duplicate acknowledgement", Send, {Receive(AckFrame(0)), Receive(AckFrame(2))}, {Ack(0)},
         Pending::kIdle, false, "", 1},
        {"program while a send waits", Send, {Receive(dataFrame)}, {}, Pending::kAwaitAck, true, "", 1},
        {"stray program for another slot", Query, {Receive(DataFrame(0x42, 0x17))}, {},
         Pending::kAwaitProgram, true, "", 1},
        {"stray program of another bank", Query, {Receive(DataFrame(0x41, 0x11))}, {},
         Pending::kAwaitProgram, true, "", 1},
        {"stray empty slot for another slot", Query, {Receive(AckFrameFor(0x42, 0x10, 1))}, {},
         Pending::kAwaitProgram, true, "", 1},
        {"stray acknowledgement for another slot", Send, {Receive(AckFrameFor(0x42, 0x12, 0))}, {},
         Pending::kAwaitAck, true, "", 1},
        {"stray, then the awaited program", Query,
         {Receive(DataFrame(0x43, 0x11)), Receive(dataFrame)}, {Program(0, kSeven, 5)}, Pending::kIdle,
         false, "", 1},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.description);
        CTestPort port;
        CListener listener;
        CProgDump dump(&port, &listener);
        int64_t now = 0;
        // Set before the request is made, so that its first attempt is already timed by the
        // simulated clock.
        dump.GetTimer().SetClock([&] { return now; });
        if (row.request == Send)
            ASSERT_TRUE(dump.SendProgram(kSeven.data(), 7, 0, 2, 17));
        else
            ASSERT_TRUE(dump.RequestProgram(2, 17));
        for (const Step& step : row.steps) {
            if (step.kind == Step::Silence) {
                RunOutSilence(dump, now);
            } else if (step.kind == Step::Resend) {
                // One attempt ends and the request goes out again. The timer is stopped before
                // OnTimeout, so the one started for the resend keeps running.
                now += dump.GetTimer().GetInterval();
                dump.GetTimer().StopTimeout();
                dump.GetTimer().OnTimeout();
            } else {
                // Holds for the dropped replies too: the port reports on the frame, which is
                // valid, and not on whether the handler had a use for it.
                EXPECT_EQ(port.Receive(step.frame), Pexa::Port::PortStatus::kOk);
            }
        }
        EXPECT_EQ(listener.events, row.events);
        EXPECT_EQ(dump.GetPending(), row.pendingAfter);
        // Still running after a stray reply, so the request goes on waiting for its own and can
        // still time out.
        EXPECT_EQ(dump.GetTimer().IsRunning(), row.timerRunning);
        EXPECT_EQ(dump.GetErrorText(), row.error);
        // Checked with an assertion because the loop below reads the first frame.
        ASSERT_EQ(port.sent.size(), row.framesSent);
        for (const Bytes& frame : port.sent)
            EXPECT_EQ(frame, port.sent[0]) << "a resend is the same frame";
        // Rows that end with a pending request leave the timer running. It is stopped before now,
        // which its clock reads by reference, goes out of scope.
        dump.GetTimer().StopTimeout();
    }
}

TEST(ProgDump, ASecondRequestWhileOneWaitsIsRefused) {
    CTestPort port;
    CListener listener;
    CProgDump dump(&port, &listener);
    ASSERT_TRUE(dump.RequestProgram(2, 17));
    // One request at a time: the handler remembers a single awaited slot, and a second request
    // would leave it unclear which one a reply belongs to.
    EXPECT_FALSE(dump.RequestProgram(2, 18));
    EXPECT_EQ(dump.GetErrorText(), "Busy");
    // The data itself could be sent, so the waiting request is the only reason for the refusal.
    EXPECT_FALSE(dump.SendProgram(kSeven.data(), 7, 0, 2, 18));
    // Neither refused call has put a frame on the cable; the one here is the first query.
    EXPECT_EQ(port.sent.size(), 1u);
    dump.GetTimer().StopTimeout();
}

std::vector<int64_t> Repeat(int64_t after, int times) {
    return std::vector<int64_t>(size_t(times), after);
}
// The first list is taken by value and extended, so the shared steady list is the same for each
// row that uses it.
std::vector<int64_t> Then(std::vector<int64_t> first, const std::vector<int64_t>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// In a list of reply times: the request's first attempt is lost, and its
// resend answered at once.
constexpr int64_t kLostOnce = -1;
// A new job begins.
constexpr int64_t kNewJob = -2;

// Each attempt waits the cable's time of its exchange at DIN speed (here a
// query of 11 bytes and the longest program frame, 292 bytes: 96.96 ms), plus
// the drum's smoothed time beyond the cable's (the replies here are 12-byte
// acknowledgements: 7.36 ms of cable), plus four times its deviation and at
// least 15 ms, never more than half the budget; only replies to requests
// sent once are learnt from, and two requests in a row that needed a resend
// double the wait until one is. The drum fails only after 5000 ms of silence.
TEST(ProgDump, AttemptWaitsLearnFromTheReplies) {
    // For one reply after 200 ms, taking off 7.36 ms of cable leaves 192.64 ms for the drum. Three
    // times that plus 96.96 ms for the next exchange is 674.88, hence 675. With steady replies at
    // 250 ms the margin shrinks to its least: 242.64 + 96.96 + 15 = 354.6, hence 355.
    struct Row {
        const char* description;
        std::vector<int64_t> replyAfter; // per request: ms until its reply, or the above
        // Three replies at 1500 ms show the upper limit. The third comes within the doubled wait
        // of 2000 ms and is learnt from: 3 * 1492.64 + 96.96 is about 4575, which is cut to 2500,
        // half the budget.
        int64_t nextWait;                // the first attempt's wait of the next request
    };
    const std::vector<int64_t> steady = Repeat(150, 10);
    // clang-format off
    const Row rows[] = {
        {"nothing learnt yet", {}, 1000},
        {"one reply: the cable plus three times the drum's time", {200}, 675},
        {"steady replies: the margin above the cable and the drum", Repeat(250, 20), 355},
        {"one slow reply that still came in time widens the wait", {200, 500}, 917},
        {"steady replies after it narrow it again", Then({200, 500}, Repeat(200, 5)), 532},
        {"and further", Then({200, 500}, Repeat(200, 10)), 395},
        {"a reply later than the wait comes after resends: nothing changes", Then(steady, {1000}),
         262},
        {"two such requests in a row double the wait", Then(steady, {1000, 1000}), 523},
        {"until the next reply at the first attempt", Then(steady, {1000, 1000, 150}), 256},
        {"a lost frame changes nothing but the cable's time", Then(steady, {kLostOnce}), 355},
        {"two in a row double the wait", Then(steady, {kLostOnce, kLostOnce}), 709},
        {"a new job keeps what was learnt, not the doubling",
         Then(steady, {kLostOnce, kLostOnce, kNewJob}), 355},
        {"a reply after a resend teaches nothing", {kLostOnce}, 1000},
        {"a drum slower than the first wait: answered after a resend", {1500}, 1000},
        {"twice: the wait doubles", {1500, 1500}, 2000},
        {"then learnt at the next request, no first attempt longer than half the budget",
         {1500, 1500, 1500}, 2500},
        {"a reply at the first attempt learns again", {kLostOnce, kLostOnce, 300}, 695},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.description);
        CTestPort port;
        CListener listener;
        CProgDump dump(&port, &listener);
        int64_t now = 0;
        dump.GetTimer().SetClock([&] { return now; });
        dump.BeginJob();
        uint8_t program = 0;
        for (int64_t after : row.replyAfter) {
            // Both markers are negative, so they cannot be mistaken for a reply time. This one
            // makes no request and only starts the next job.
            if (after == kNewJob) {
                dump.BeginJob();
                continue;
            }
            // The remainder keeps the program number between 0 and 49. The reply below has to use
            // the same number, or it would be dropped as a stray.
            ASSERT_TRUE(dump.RequestProgram(0, program % 50));
            // The clock does not move again after the resend, so the reply below comes at the same
            // moment the request went out for the second time.
            if (after == kLostOnce) {
                now += dump.GetTimer().GetInterval();
                dump.GetTimer().StopTimeout();
                dump.GetTimer().OnTimeout();
            } else {
                // A slow reply comes after resends: they do not end the request.
                const int64_t due = now + after;
                // Lets attempts run out as long as they end before the reply is due. With a first
                // wait of 1000 and a reply after 1500, the request is sent again at 1000. An
                // attempt that ends exactly when the reply is due does not run out.
                while (now + dump.GetTimer().GetInterval() < due) {
                    now += dump.GetTimer().GetInterval();
                    dump.GetTimer().StopTimeout();
                    dump.GetTimer().OnTimeout();
                }
                // Covers what is left of the time, so the reply arrives within the current
                // attempt.
                now = due;
            }
            // Result 1, an empty slot, ends the query with the short acknowledgement of 12 bytes
            // whose cable time the expected waits are based on.
            port.Receive(AckFrameFor(0x40, program % 50, 1));
            ++program;
        }
        // Made only to read the wait that the earlier replies led to; it gets no answer.
        ASSERT_TRUE(dump.RequestProgram(0, program % 50));
        EXPECT_EQ(dump.GetTimer().GetInterval(), row.nextWait);
        dump.GetTimer().StopTimeout();
    }
}

TEST(ProgDump, SilentDrumFailsAfterTheWholeBudgetWhateverWasLearnt) {
    for (int64_t learnt : {0, 40, 150, 1500}) {
        SCOPED_TRACE(learnt);
        CTestPort port;
        CListener listener;
        CProgDump dump(&port, &listener);
        int64_t now = 0;
        dump.GetTimer().SetClock([&] { return now; });
        // With 0 no request comes first, which tests a handler that has learnt nothing.
        if (learnt > 0) {
            ASSERT_TRUE(dump.RequestProgram(0, 0));
            // No attempt is made to run out here, so even 1500 ms counts as a reply to a request
            // sent once and is learnt from.
            now += learnt;
            port.Receive(AckFrameFor(0x40, 0, 1));
        }
        const int64_t start = now;
        // The frame of the learning request is already in the list, so only what is sent from here
        // on is counted.
        const size_t before = port.sent.size();
        ASSERT_TRUE(dump.RequestProgram(0, 1));
        RunOutSilence(dump, now);
        EXPECT_EQ(now - start, 5000);
        // Longer learnt waits leave room for fewer attempts in the same 5000 ms, so the number has
        // an upper limit instead of a fixed value.
        EXPECT_LE(port.sent.size() - before, 5u) << "a few attempts";
        EXPECT_EQ(listener.events.back(), Program(2));
    }
}

// The cable's share follows the frames' sizes: a drum learnt from short
// exchanges is still waited for as long as a long frame needs, and a short
// exchange on a fast drum waits the floor (100 ms).
TEST(ProgDump, AttemptWaitsFollowTheFramesSizes) {
    enum Next { ShortSend, LongestSend, Query };
    const struct {
        const char* description;
        Next next;
        // For the longest program, 292 bytes and a 12-byte acknowledgement take 97.28 ms; the
        // drum's 4.76 ms and the least margin of 15 ms make 117.04, hence 118. The query's 303
        // bytes take 96.96 ms, which makes 116.72, hence 117. The short exchange comes to about 30
        // ms and is raised to 100.
        int64_t wait;
    } rows[] = {
        {"a short program: the floor", ShortSend, 100},
        {"the longest program (292 bytes)", LongestSend, 118},
        {"a query, answered by the longest program at most", Query, 117},
    };
    const Bytes longest(245, 0);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.description);
        CTestPort port;
        CListener listener;
        CProgDump dump(&port, &listener);
        int64_t now = 0;
        dump.GetTimer().SetClock([&] { return now; });
        // Short programs, each acknowledged 5 ms after the cable let it.
        for (uint8_t program = 0; program < 10; ++program) {
            ASSERT_TRUE(dump.SendProgram(kSeven.data(), 7, 0, 0, program));
            // At DIN speed a byte takes 0.32 ms. The 20 bytes sent and the 12 of the
            // acknowledgement take 10.24 ms, cut to 10, and with 5 more the reply comes after 15
            // ms. The drum's own share is therefore 4.76 ms.
            now += int64_t(0.32 * double(port.sent.back().size() + 12)) + 5;
            port.Receive(AckFrameFor(0x40, program, 0));
        }
        // All three choices use slot 10, which the loop has not touched, and follow the same ten
        // exchanges, so the different waits come from the sizes of the frames alone.
        if (row.next == ShortSend)
            ASSERT_TRUE(dump.SendProgram(kSeven.data(), 7, 0, 0, 10));
        else if (row.next == LongestSend)
            ASSERT_TRUE(dump.SendProgram(longest.data(), 245, 0, 0, 10));
        else
            ASSERT_TRUE(dump.RequestProgram(0, 10));
        EXPECT_EQ(dump.GetTimer().GetInterval(), row.wait);
        dump.GetTimer().StopTimeout();
    }
}

} // namespace
