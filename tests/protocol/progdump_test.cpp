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

const Bytes kQuery = {0xF0, 0x33, 0x7F, 0x7F, 0x08, 0x03, 0x07, 0x42, 0x11, 0x3C, 0xF7};
const Bytes kSeven = {0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87};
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

    bool operator==(const Event& o) const {
        return kind == o.kind && result == o.result && location == o.location &&
               program == o.program && attribute == o.attribute && data == o.data;
    }
};

std::ostream& operator<<(std::ostream& out, const Event& e) {
    return out << (e.kind == Event::Program ? "OnProgram(" : "OnAck(") << e.result << ", "
               << e.location << ", " << e.program << ", " << e.attribute << ", " << e.data.size()
               << " bytes)";
}

class CListener : public IProgDump {
public:
    void OnProgram(int32_t result, const ProgramInfo& info) override {
        Event e{Event::Program, result};
        if (result == kResultOk) {
            e.location = info.location;
            e.program = info.program;
            e.attribute = info.attribute;
            e.data.assign(info.data, info.data + info.size);
        }
        events.push_back(e);
    }
    void OnAck(int32_t result) override { events.emplace_back(Event::Ack, result); }
    std::vector<Event> events;
};

Event Program(int32_t result, Bytes data = {}, int32_t attribute = 0) {
    Event e{Event::Program, result};
    if (result == kResultOk) {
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

Bytes AckFrame(uint8_t result) {
    return MakeFrame(8, 3, 9, {0x42, 0x11, result});
}

TEST(ProgDumpNames, ResultAndStatusNames) {
    const std::pair<int32_t, const char*> results[] = {
        {0, "Success"},        {1, "File does not exist"}, {2, "Memory is protected"},
        {3, "Checksum error"}, {4, "Write error"},         {5, "Read error"},
        {6, "Unknown error"},  {9, "Unknown error"},       {-1, "Unknown error"}};
    for (const auto& [code, name] : results)
        EXPECT_EQ(GetResultName(code), name) << code;
    const std::pair<int32_t, const char*> statuses[] = {
        {0, "Success"}, {1, "Error"}, {2, "No reply"}, {3, "Busy"}, {7, "Error"}, {-1, "Error"}};
    for (const auto& [code, name] : statuses)
        EXPECT_EQ(GetStatusName(code), name) << code;
}

TEST(ProgDump, RegistersUnderEightAndLeavesOnDestruction) {
    CTestPort port;
    CListener listener;
    {
        CProgDump dump(&port, &listener);
        EXPECT_EQ(port.GetProtocol(8), static_cast<Pexa::Port::CProtocolBase*>(&dump));
        EXPECT_EQ(dump.pending, kIdle);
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
    EXPECT_TRUE(dump.IsRunning());
    EXPECT_EQ(dump.GetInterval(), 5000);
    EXPECT_TRUE(dump.IsOneShot());
    EXPECT_EQ(dump.pending, kIdle); // the caller's to set
}

TEST(ProgDump, SendProgramSendsTheWorkedFrameAndStartsTheTimeout) {
    CTestPort port;
    CListener listener;
    CProgDump dump(&port, &listener);
    EXPECT_TRUE(dump.SendProgram(kSeven.data(), 7, 0x00, 2, 17));
    ASSERT_EQ(port.sent.size(), 1u);
    EXPECT_EQ(port.sent[0], kData);
    EXPECT_TRUE(dump.IsRunning());
    EXPECT_EQ(dump.GetInterval(), 5000);
}

// What cannot travel is refused before anything is sent or timed.
TEST(ProgDump, SendProgramRefusesWhatCannotTravel) {
    const Bytes zeros(246, 0);
    const Bytes lastBitSet = {0x01}; // one byte: its last bit has no septet
    struct Row {
        const char* description;
        const uint8_t* data;
        uint32_t size;
        bool withPort;
        const char* error;
    };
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
        EXPECT_FALSE(dump.IsRunning());
        EXPECT_EQ(dump.GetErrorText(), row.error);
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
    EXPECT_EQ(port.sent[0].size(), 292u);
}

TEST(ProgDump, RequestWithoutPortIsStillTimed) {
    CListener listener;
    CProgDump dump(nullptr, &listener);
    dump.RequestProgram(0, 0);
    EXPECT_TRUE(dump.IsRunning());
    dump.pending = kAwaitProgram;
    dump.StopTimeout();
    dump.OnTimeout();
    EXPECT_EQ(listener.events, std::vector<Event>{Program(kResultNoReply)});
}

struct Step {
    enum Kind { Frame, Timeout } kind;
    Bytes frame;
};
Step Receive(Bytes frame) {
    return {Step::Frame, std::move(frame)};
}
Step TimeOut() {
    return {Step::Timeout, {}};
}

TEST(ProgDump, Replies) {
    struct Row {
        const char* description;
        int32_t pending; // set as the caller does after its request
        std::vector<Step> steps;
        std::vector<Event> events;
        int32_t pendingAfter;
        bool timerRunning;
        const char* error;
    };
    const Bytes dataFrame =
        MakeFrame(8, 3, 8, {0x42, 0x11, 0x05, 0x40, 0x60, 0x50, 0x38, 0x24, 0x16, 0x0D, 0x07});
    const Row rows[] = {
        {"program arrives",
         kAwaitProgram,
         {Receive(dataFrame)},
         {Program(0, kSeven, 5)},
         kIdle,
         false,
         ""},
        {"empty slot", kAwaitProgram, {Receive(AckFrame(1))}, {Ack(0)}, kIdle, false, ""},
        {"request answered with success",
         kAwaitProgram,
         {Receive(AckFrame(0))},
         {Ack(1)},
         kIdle,
         false,
         "Drum answered without the program"},
        {"request answered with a read error",
         kAwaitProgram,
         {Receive(AckFrame(5))},
         {Ack(1)},
         kIdle,
         false,
         "Read error"},
        {"program stored", kAwaitAck, {Receive(AckFrame(0))}, {Ack(0)}, kIdle, false, ""},
        {"memory protected",
         kAwaitAck,
         {Receive(AckFrame(2))},
         {Ack(1)},
         kIdle,
         false,
         "Memory is protected"},
        {"unknown result",
         kAwaitAck,
         {Receive(AckFrame(9))},
         {Ack(1)},
         kIdle,
         false,
         "Unknown error"},
        {"no program in time",
         kAwaitProgram,
         {TimeOut()},
         {Program(2)},
         kAwaitProgram,
         false,
         "No reply from drum"},
        {"no acknowledgement in time",
         kAwaitAck,
         {TimeOut()},
         {Ack(2)},
         kAwaitAck,
         false,
         "No reply from drum"},
        {"late program still delivered",
         kAwaitProgram,
         {TimeOut(), Receive(dataFrame)},
         {Program(2), Program(0, kSeven, 5)},
         kIdle,
         false,
         "No reply from drum"},
        {"late acknowledgement still delivered",
         kAwaitAck,
         {TimeOut(), Receive(AckFrame(0))},
         {Ack(2), Ack(0)},
         kIdle,
         false,
         "No reply from drum"},
        // A program that comes while a send waits is dropped and leaves the
        // send's time-out running.
        {"program while a send waits", kAwaitAck, {Receive(dataFrame)}, {}, kAwaitAck, true, ""},
        {"program while a send waits, then no reply",
         kAwaitAck,
         {Receive(dataFrame), TimeOut()},
         {Ack(2)},
         kAwaitAck,
         false,
         "No reply from drum"},
        {"acknowledgement when idle", kIdle, {Receive(AckFrame(2))}, {}, kIdle, true, ""},
        {"program when idle", kIdle, {Receive(dataFrame)}, {}, kIdle, true, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.description);
        CTestPort port;
        CListener listener;
        CProgDump dump(&port, &listener);
        if (row.pending == kAwaitAck)
            ASSERT_TRUE(dump.SendProgram(kSeven.data(), 7, 0, 2, 17));
        else
            dump.RequestProgram(2, 17);
        dump.pending = row.pending;
        for (const Step& step : row.steps) {
            if (step.kind == Step::Timeout) {
                dump.StopTimeout(); // the timer has fired: it runs no more
                dump.OnTimeout();
            } else {
                EXPECT_EQ(port.Receive(step.frame), Pexa::Port::kPortOk);
            }
        }
        EXPECT_EQ(listener.events, row.events);
        EXPECT_EQ(dump.pending, row.pendingAfter);
        EXPECT_EQ(dump.IsRunning(), row.timerRunning);
        EXPECT_EQ(dump.GetErrorText(), row.error);
        dump.StopTimeout();
    }
}

} // namespace
