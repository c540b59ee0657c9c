/*
 * These tests drive a request timer inside a small handler that sends requests through a test port
 * and gets replies by hand. A request is framed into the timer's own buffer, sent, and timed; a
 * reply handed to the port reaches the handler, which stops the timer and then counts the reply if
 * one is awaited. Time-outs are counted by a callback that runs only while events are processed,
 * so the tests choose between sleeping, which lets time pass without callbacks, and running
 * events.
 */
#include "protocol/request_timer.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "pexa/port/bitstream.h"
#include "tests/support/test_port.h"
#include "tests/support/test_protocol.h"
#include "tests/support/wait_for.h"

using Clock = std::chrono::steady_clock;
using Pexa::Port::CBitStream;
using PexaTest::CRawMsg;
using PexaTest::CTestPort;
using std::chrono::milliseconds;
using Bytes = std::vector<uint8_t>;

namespace {

// A handler as the real ones are built: a protocol that owns its request
// timer and its registration, one request out at a time, the reply stops the
// timer first.
class CTestHandler : public Pexa::Port::CProtocolBase {
public:
    // The timer is built before the registration, so the port learns of the handler only when its
    // timer exists.
    explicit CTestHandler(CTestPort& owner)
        : CProtocolBase(&owner, 0), registration(&owner, *this) {}

    uint32_t GetId() const override { return 7; }
    // Every message stops the timer, whatever its type, but just a type 3 message that is awaited
    // counts as a reply. A repeated reply therefore leaves the count alone.
    void OnReceive(CBitStream&, const Pexa::Port::HeaderInfo& header) override {
        timer.StopTimeout();
        if (awaiting && header.type == 3) {
            ++replies;
            awaiting = false;
        }
    }

    // The flag is set only once the timer has taken the request, so a refused one leaves the
    // handler not waiting.
    bool Request(size_t bodyBytes) {
        CRawMsg request(this, 2, Bytes(bodyBytes, 0x11));
        if (!timer.SendRequest(request, timeoutMs))
            return false;
        awaiting = true;
        return true;
    }

    int timeoutMs = 300;
    bool awaiting = false;
    int replies = 0;
    int timeouts = 0;
    // A budget of 300 ms is one attempt: its end is the no-reply call.
    Protocol::CRequestTimer timer{*this, [this] { ++timeouts; }};

private:
    // Must stay the last member: members are destroyed in reverse order, so the handler leaves the
    // port before its timer goes away.
    Pexa::Port::CRegistration registration;
};

const Bytes kReply = PexaTest::MakeFrame(7, 0, 3, {});

TEST(RequestTimer, NewStreamCoversTheWholeBufferFromTheStart) {
    CTestPort port;
    CTestHandler handler(port);
    EXPECT_EQ(handler.timer.GetBufferSize(), 292u);
    EXPECT_FALSE(handler.timer.IsRunning());
    CBitStream* stream = handler.timer.NewStream();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetData(), handler.timer.GetBuffer());
    // Stream sizes are in bits, buffer sizes in bytes.
    EXPECT_EQ(stream->GetSize(), 292u * 8);
    EXPECT_EQ(stream->GetPosition(), 0u);
    stream->Write8(1);
    CBitStream* next = handler.timer.NewStream();
    EXPECT_EQ(next->GetPosition(), 0u);
    EXPECT_EQ(next->GetData(), handler.timer.GetBuffer());
}

TEST(RequestTimer, RequestsAreFramedAtTheStartOfTheBufferAndTimed) {
    CTestPort port;
    CTestHandler handler(port);
    ASSERT_TRUE(handler.Request(0));
    // The first request is still being timed here. The second must replace it at offset 0 of the
    // buffer, not follow it, which is why both frames are equal.
    ASSERT_TRUE(handler.Request(0));
    ASSERT_EQ(port.sent.size(), 2u);
    const Bytes expected{0xF0, 0x33, 0x7F, 0x7F, 0x07, 0x00, 0x02, 0x3A, 0xF7};
    EXPECT_EQ(port.sent[0], expected);
    EXPECT_EQ(port.sent[1], expected);
    EXPECT_EQ(Bytes(handler.timer.GetBuffer(), handler.timer.GetBuffer() + 9), expected);
    EXPECT_TRUE(handler.timer.IsRunning());
    handler.timer.StopTimeout();
}

TEST(RequestTimer, RequestsThatDoNotFitAreNeitherSentNorTimed) {
    struct Case {
        const char* description;
        size_t body;
        bool fits;
    };
    // An empty body makes a 9-byte frame, as the test above shows, so 283 + 9 = 292 fills the
    // buffer exactly and 284 is the first size refused.
    const Case cases[] = {
        {"292-byte frame", 283, true},
        {"293-byte frame", 284, false},
        {"far too long", 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        CTestPort port;
        CTestHandler handler(port);
        EXPECT_EQ(handler.Request(c.body), c.fits);
        EXPECT_EQ(port.sent.size(), c.fits ? 1u : 0u);
        EXPECT_EQ(handler.timer.IsRunning(), c.fits);
        if (c.fits) {
            EXPECT_EQ(port.sent[0].size(), 292u);
        }
        handler.timer.StopTimeout();
    }
}

// However late the reply comes, while the time-out has not been handled yet the
// reply stops it. No events run while the time passes, so the timer cannot
// fire first, however busy the machine.
TEST(RequestTimer, AReplyBeforeTheTimeoutIsHandledStopsIt) {
    CTestPort port;
    CTestHandler handler(port);
    ASSERT_TRUE(handler.Request(0));
    std::this_thread::sleep_for(milliseconds(350));
    EXPECT_EQ(handler.timeouts, 0);
    EXPECT_EQ(port.Receive(kReply), Pexa::Port::PortStatus::kOk);
    EXPECT_EQ(handler.replies, 1);
    EXPECT_FALSE(handler.timer.IsRunning());
    // Had the reply not stopped the timer, the overdue time-out would be counted in this stretch.
    BevraTest::RunEventsFor(milliseconds(500));
    EXPECT_EQ(handler.timeouts, 0);
}

TEST(RequestTimer, ALateReplyIsStillTheAwaitedOne) {
    CTestPort port;
    CTestHandler handler(port);
    const auto start = Clock::now();
    ASSERT_TRUE(handler.Request(0));
    ASSERT_TRUE(BevraTest::WaitFor("handler.timeouts == 1", [&] { return handler.timeouts == 1; }));
    // The limit is 10 ms under the 300 ms budget, to allow for a timer that fires slightly early.
    EXPECT_GE(Clock::now() - start, milliseconds(290));
    // The time-out callback only counts; it does not clear the flag, so the reply below is still
    // accepted.
    EXPECT_TRUE(handler.awaiting);
    EXPECT_EQ(port.Receive(kReply), Pexa::Port::PortStatus::kOk);
    EXPECT_EQ(handler.replies, 1);
    BevraTest::RunEventsFor(milliseconds(400));
    EXPECT_EQ(handler.timeouts, 1);
}

// The handler dies with a request open. Its 300 ms would run out within the 400 ms of events that
// follow, when the callback's captured handler no longer exists.
TEST(RequestTimer, DestroyingTheHandlerStopsItsTimer) {
    CTestPort port;
    {
        CTestHandler handler(port);
        handler.Request(0);
        EXPECT_EQ(port.GetProtocol(7), static_cast<Pexa::Port::CProtocolBase*>(&handler));
    }
    EXPECT_EQ(port.GetProtocol(7), &Pexa::Port::CProtocolDummy::Shared());
    BevraTest::RunEventsFor(milliseconds(400)); // a leftover timer would crash here
}

} // namespace
