/*
 * Exercises a MIDI stream from device lookup to closing, against a fake service that records sends
 * and injects input. Each test sets up the service first, puts it in place with CScopedService,
 * and then makes the stream, because CreateStream already looks up and opens the devices. Sends go
 * out asynchronously and received data reaches the collector as events on the main thread, so
 * tests wait with WaitFor or run the event loop before they look. Declaration order matters: the
 * stream goes first, then the collector, the scope and the service.
 */
#include "harl/midi/fake_service.h"
#include "harl/midi/stream.h"
#include "tests/support/midi_test_support.h"
#include "tests/support/wait_for.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace Harl::MIDI;
using BevraTest::RunEventsFor;
using BevraTest::WaitFor;
using MIDITest::CEventCollector;
using MIDITest::CScopedService;
using MIDITest::MakeSysEx;

namespace {

// An empty name leaves that direction closed, which is how the tests below get a stream with input
// only or output only.
CStreamNames Names(const wxString& in, const wxString& out) {
    CStreamNames names;
    names.inName = in;
    names.outName = out;
    return names;
}

TEST(StreamLookup, MatchesExactNameLowestIndexFirst) {
    CFakeService service({"Drum In", "drum in", "Drum In"}, {"Drum Out", "Drum Out"});
    CScopedService scope(service);
    struct Row {
        const char* description;
        const char* name;
        int input;
        int output;
    };
    const Row rows[] = {
        {"exact name, twins: lower index", "Drum In", 0, -1},
        {"other letter case is its own device", "drum in", 1, -1},
        {"case differs from every device", "DRUM IN", -1, -1},
        {"output twins: lower index", "Drum Out", -1, 0},
        {"empty name", "", -1, -1},
        {"prefix only", "Drum", -1, -1},
    };
    for (const Row& row : rows) {
        // Every name is looked up in both directions, so a name known only as an input must give
        // -1 as an output, and the reverse.
        EXPECT_EQ(FindInputDevice(row.name), row.input) << row.description;
        EXPECT_EQ(FindOutputDevice(row.name), row.output) << row.description;
    }
}

TEST(Stream, OpensTheLowerIndexOfTwinDevices) {
    CFakeService service({"Other", "Twin", "Twin"}, {"Twin", "Twin"});
    CScopedService scope(service);
    CEventCollector target;
    std::unique_ptr<CStream> stream(CreateStream(Names("Twin", "Twin"), &target, -1));
    ASSERT_TRUE(stream);
    EXPECT_TRUE(stream->IsInputOpen());
    EXPECT_TRUE(stream->IsOutputOpen());
    // "Other" moves the first twin to index 1 among the inputs, while among the outputs it is 0:
    // each direction is looked up in its own list.
    EXPECT_EQ(service.GetOpenedInput(), 1);
    EXPECT_EQ(service.GetOpenedOutput(), 0);
}

TEST(Stream, NameDifferingInCaseOpensNothing) {
    CFakeService service({"Drum"}, {"Drum"});
    CScopedService scope(service);
    CEventCollector target;
    std::unique_ptr<CStream> stream(CreateStream(Names("drum", "DRUM"), &target, -1));
    ASSERT_TRUE(stream);
    EXPECT_FALSE(stream->IsOpen());
    EXPECT_EQ(service.GetOpenedInput(), -1);
    EXPECT_EQ(service.GetOpenedOutput(), -1);
}

TEST(Stream, EmptyOutputNameSendsNothingAndGivesMinusOne) {
    CFakeService service({"Drum"}, {"Drum"});
    CScopedService scope(service);
    CEventCollector target;
    std::unique_ptr<CStream> stream(CreateStream(Names("Drum", ""), &target, -1));
    ASSERT_TRUE(stream);
    // One open direction is enough for IsOpen, so a caller about to send has to ask IsOutputOpen.
    EXPECT_TRUE(stream->IsOpen());
    EXPECT_FALSE(stream->IsOutputOpen());
    const auto frame = MakeSysEx(12);
    EXPECT_EQ(stream->SendSysEx(CSysExMsg(frame.data(), frame.size())), -1);
    // Without an output there is nothing to wait for, and this call must return instead of
    // blocking. It gives no result, so the list of sent frames is checked after the event loop had
    // time to run.
    stream->SendSysExAndWait(CSysExMsg(frame.data(), frame.size()));
    RunEventsFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(service.GetSent().empty());
}

TEST(Stream, RefusedDevicesLeaveTheStreamClosedButMade) {
    CFakeService service({"Drum"}, {"Drum"});
    // Refusals are set before the stream is made, since the devices are opened inside
    // CreateStream.
    service.RefuseInput(0);
    service.RefuseOutput(0);
    CScopedService scope(service);
    CEventCollector target;
    std::unique_ptr<CStream> stream(CreateStream(Names("Drum", "Drum"), &target, -1));
    ASSERT_TRUE(stream);
    EXPECT_FALSE(stream->IsOpen());
    const auto frame = MakeSysEx(9);
    EXPECT_EQ(stream->SendSysEx(CSysExMsg(frame.data(), frame.size())), -1);
}

TEST(Stream, OpeningRetriesABusyServiceForAboutASecond) {
    struct Row {
        const char* description;
        int failing; // opens that fail before the service answers
        bool open;
    };
    // Five tries in all: two directions share the failures.
    const Row rows[] = {
        {"one failure", 1, true},
        {"four failures of the input", 4, true},
        {"five failures: the input gives up, the output opens", 5, true},
        {"ten failures: both give up", 10, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.description);
        CFakeService service({"Drum"}, {"Drum"});
        service.FailOpens(row.failing);
        CScopedService scope(service);
        CEventCollector target;
        std::unique_ptr<CStream> stream(CreateStream(Names("Drum", "Drum"), &target, -1));
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->IsOpen(), row.open);
        EXPECT_EQ(stream->IsInputOpen(), row.failing < 5);
        // The count is exact: a sixth try in either direction would break the last row, where the
        // failures are used up only by five and five.
        EXPECT_EQ(service.GetFailedOpens(), row.failing);
    }
}

TEST(Stream, OpeningNeverWaitsForAMissingServiceNorOnAWindowsThread) {
    struct Row {
        const char* description;
        bool running;
        bool windowThread;
        int failing;
    };
    // One try per direction: a retry would show as a third failed open.
    const Row rows[] = {
        {"no service", false, false, 0},
        {"no service, on a window's thread", false, true, 0},
        {"a busy service, on a window's thread", true, true, 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.description);
        CFakeService service({"Drum"}, {"Drum"});
        service.SetRunning(row.running);
        service.FailOpens(row.failing);
        CScopedService scope(service);
        CEventCollector target;
        std::unique_ptr<CStream> stream;
        // Each row opens on a thread of its own, so the call that forbids waiting is not made on
        // the thread that runs the other tests.
        std::thread opener([&] {
            if (row.windowThread)
                NeverWaitForServiceOnThisThread();
            stream = CreateStream(Names("Drum", "Drum"), &target, -1);
        });
        // The join comes before stream is read: it ends the opener's write and makes it visible
        // here.
        opener.join();
        ASSERT_TRUE(stream);
        EXPECT_FALSE(stream->IsOpen());
        // A service that is not running counts its failed opens too, hence 2 even where failing is
        // 0. In the busy row eight failures are left over, as no direction tried again.
        EXPECT_EQ(service.GetFailedOpens(), 2);
    }
}

TEST(Stream, AsynchronousSendsArriveInOrderWithRisingSequenceNumbers) {
    CFakeService service({}, {"Drum"});
    CScopedService scope(service);
    CEventCollector target;
    std::unique_ptr<CStream> stream(CreateStream(Names("", "Drum"), &target, -1));
    ASSERT_TRUE(stream);
    // The long frame goes first, so a short one overtaking it would be seen in the order of
    // arrival.
    const auto first = MakeSysEx(300);
    const auto second = MakeSysEx(9);
    const int32_t seq1 = stream->SendSysEx(CSysExMsg(first.data(), first.size()));
    const int32_t seq2 = stream->SendSysEx(CSysExMsg(second.data(), second.size()));
    EXPECT_GT(seq1, 0);
    // Only the step between the two is fixed. The count belongs to the process, and other tests in
    // this program may have sent before.
    EXPECT_EQ(seq2, seq1 + 1);
    ASSERT_TRUE(WaitFor("two frames sent", [&] { return service.GetSent().size() == 2; }));
    const auto sent = service.GetSent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], first);
    EXPECT_EQ(sent[1], second);
}

TEST(Stream, FailedSendComesBackAndThrowsNothing) {
    CFakeService service({}, {"Drum"});
    service.FailSends(true);
    CScopedService scope(service);
    CEventCollector target;
    std::unique_ptr<CStream> stream(CreateStream(Names("", "Drum"), &target, -1));
    const auto frame = MakeSysEx(20);
    int32_t sequence = -1;
    EXPECT_NO_THROW(sequence = stream->SendSysEx(CSysExMsg(frame.data(), frame.size())));
    // The number is given when the message is queued, before the output fails, so a positive
    // result does not mean that the message went out.
    EXPECT_GT(sequence, 0);
    // Sends come back in order: once a waiting send is back, so is the first.
    EXPECT_NO_THROW(stream->SendSysExAndWait(CSysExMsg(frame.data(), frame.size())));
    EXPECT_TRUE(service.GetSent().empty());
}

TEST(Stream, MessageWithoutSysExBoundsIsRefused) {
    CFakeService service({}, {"Drum"});
    CScopedService scope(service);
    CEventCollector target;
    std::unique_ptr<CStream> stream(CreateStream(Names("", "Drum"), &target, -1));
    // A SysEx message starts with 0xF0 and ends with 0xF7; each array lacks one of the two. A
    // refused message gives -1 even though the output is open.
    const uint8_t noEnd[] = {0xF0, 0x01, 0x02};
    const uint8_t noStart[] = {0x90, 0x40, 0xF7};
    EXPECT_EQ(stream->SendSysEx(CSysExMsg(noEnd, sizeof noEnd)), -1);
    EXPECT_EQ(stream->SendSysEx(CSysExMsg(noStart, sizeof noStart)), -1);
    EXPECT_EQ(stream->SendSysEx(CSysExMsg(nullptr, 0)), -1);
    // The waiting form must return as well, though no send will ever come back for this message.
    stream->SendSysExAndWait(CSysExMsg(noEnd, sizeof noEnd));
    RunEventsFor(std::chrono::milliseconds(30));
    EXPECT_TRUE(service.GetSent().empty());
}

TEST(Stream, SendAndWaitReturnsAfterTheOutputTookTheMessage) {
    CFakeService service({}, {"Drum"});
    CScopedService scope(service);
    CEventCollector target;
    std::unique_ptr<CStream> stream(CreateStream(Names("", "Drum"), &target, -1));
    const auto frame = MakeSysEx(64);
    stream->SendSysExAndWait(CSysExMsg(frame.data(), frame.size()));
    // Read at once, without WaitFor: that the frame is already here is what the test is about.
    const auto sent = service.GetSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], frame);
}

TEST(Stream, ReceivedDataIsPostedInPiecesOfAtMost2048BytesOnTheMainThread) {
    CFakeService service({"Drum"}, {});
    CScopedService scope(service);
    CEventCollector target;
    // The 7 is the id that the posted events must carry, by which a target can tell streams apart.
    std::unique_ptr<CStream> stream(CreateStream(Names("Drum", ""), &target, 7));
    ASSERT_TRUE(stream && stream->IsInputOpen());
    struct Row {
        const char* description;
        size_t length;
        std::vector<uint32_t> pieces;
    };
    const Row rows[] = {
        {"small frame", 9, {9}},
        {"300 bytes", 300, {300}},
        {"exactly one buffer", 2048, {2048}},
        {"one byte more", 2049, {2048, 1}},
        {"three buffers", 5000, {2048, 2048, 904}},
    };
    for (const Row& row : rows) {
        // Cleared before the injection starts, so that the sizes and bytes below belong to this
        // row alone.
        target.sysEx.clear();
        const auto message = MakeSysEx(row.length);
        // Injected from another thread, as a service would call back, so that onMainThread below
        // proves the hand-over.
        std::thread service_thread([&] { service.Inject(message); });
        service_thread.join();
        ASSERT_TRUE(WaitFor("target.sysEx.size() == row.pieces.size()", [&] {
            return target.sysEx.size() == row.pieces.size();
        })) << row.description;
        for (size_t index = 0; index < row.pieces.size(); ++index) {
            EXPECT_EQ(target.sysEx[index].length, row.pieces[index]) << row.description;
            EXPECT_TRUE(target.sysEx[index].ok) << row.description;
            EXPECT_EQ(target.sysEx[index].GetId(), 7) << row.description;
        }
        // The pieces joined in order must give the message back byte for byte.
        EXPECT_EQ(target.Received(), message) << row.description;
    }
    EXPECT_TRUE(target.onMainThread);
}

TEST(Stream, InputBuffersAreRecycledForLongRuns) {
    CFakeService service({"Drum"}, {});
    CScopedService scope(service);
    CEventCollector target;
    std::unique_ptr<CStream> stream(CreateStream(Names("Drum", ""), &target, -1));
    // Far more than the 10 queued buffers, each needing one buffer.
    std::thread service_thread([&] {
        // The lengths run from 100 to 144, all different, so a lost, repeated or swapped buffer
        // shows in the comparison below. Without reuse the input would run dry after the buffers
        // first queued.
        for (int index = 0; index < 45; ++index)
            service.Inject(MakeSysEx(100 + index));
    });
    service_thread.join();
    ASSERT_TRUE(WaitFor("target.sysEx.size() == 45", [&] { return target.sysEx.size() == 45; }));
    for (int index = 0; index < 45; ++index)
        EXPECT_EQ(target.sysEx[index].data, MakeSysEx(100 + index)) << index;
}

TEST(Stream, ShortMessagesArePostedAsCEventMsg) {
    CFakeService service({"Drum"}, {});
    CScopedService scope(service);
    CEventCollector target;
    std::unique_ptr<CStream> stream(CreateStream(Names("Drum", ""), &target, -1));
    service.Inject({0x90, 0x3C, 0x64});
    // Program change has one data byte only, so data2 must come out as 0 and not keep the 0x64 of
    // the message before.
    service.Inject({0xC1, 0x05});
    ASSERT_TRUE(
        WaitFor("target.messages.size() == 2", [&] { return target.messages.size() == 2; }));
    EXPECT_EQ(target.messages[0].status, 0x90);
    EXPECT_EQ(target.messages[0].data1, 0x3C);
    EXPECT_EQ(target.messages[0].data2, 0x64);
    EXPECT_EQ(target.messages[1].status, 0xC1);
    EXPECT_EQ(target.messages[1].data1, 0x05);
    EXPECT_EQ(target.messages[1].data2, 0x00);
    EXPECT_TRUE(target.sysEx.empty());
}

TEST(Stream, DestroyedWhileDataArrivesPostsNothingAfterClosing) {
    CFakeService service({"Drum"}, {});
    CScopedService scope(service);
    CEventCollector target;
    std::unique_ptr<CStream> stream = CreateStream(Names("Drum", ""), &target, -1);
    ASSERT_TRUE(stream && stream->IsInputOpen());
    // Both are shared with the service thread, which reads stop and raises delivered while the
    // main thread runs.
    std::atomic<bool> stop{false};
    std::atomic<int> delivered{0};
    std::thread service_thread([&] {
        while (!stop) {
            if (service.Inject(MakeSysEx(3000)))
                ++delivered;
            // Paced like a real input: unthrottled, the posted events pile up
            // faster than the test drains them and exhaust memory.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    // Six pieces are at least three messages, so the stream is closed in the middle of a running
    // flow and not before it began.
    ASSERT_TRUE(WaitFor("target.sysEx.size() >= 6", [&] { return target.sysEx.size() >= 6; }));
    // The service thread is still injecting here: closing has to cope with a callback that may be
    // under way.
    stream.reset();
    // Whatever was posted before closing is handled now...
    RunEventsFor(std::chrono::milliseconds(30));
    // The baseline is taken only after the queue was drained; events posted before closing would
    // otherwise look like late ones.
    const size_t handled = target.sysEx.size();
    // ...and nothing more comes while the service keeps sending.
    RunEventsFor(std::chrono::milliseconds(100));
    stop = true;
    service_thread.join();
    RunEventsFor(std::chrono::milliseconds(20));
    EXPECT_EQ(target.sysEx.size(), handled);
    EXPECT_EQ(service.GetOpenInputCount(), 0);
    // Each delivered 3000-byte message fills two buffers, and every piece
    // that was posted belongs to a message delivered before closing.
    EXPECT_LE(handled, size_t(delivered.load()) * 2);
}

TEST(StreamEvents, ClonesCarryTheirOwnData) {
    const uint8_t bytes[] = {0xF0, 0x01, 0xF7};
    CEventSysEx original(3, false, bytes, sizeof bytes);
    // wxWidgets queues a clone of a posted event, so whatever Clone drops never reaches the
    // target. The caller owns the clone.
    std::unique_ptr<wxEvent> clone(original.Clone());
    auto* copy = dynamic_cast<CEventSysEx*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetEventType(), EVT_MIDI_SYSEX);
    EXPECT_EQ(copy->GetId(), 3);
    EXPECT_FALSE(copy->ok);
    EXPECT_EQ(copy->length, 3u);
    EXPECT_EQ(copy->data, std::vector<uint8_t>(bytes, bytes + 3));
    // Equal bytes at a different address: the copy stays valid when the original and its buffer
    // are gone.
    EXPECT_NE(copy->data.data(), original.data.data());
}

TEST(StreamSysExMsg, HoldsBytesOnlyBetweenStartAndEnd) {
    struct Row {
        const char* description;
        std::vector<uint8_t> bytes;
        bool valid;
    };
    // The two bounds alone make a valid message, but a lone 0xF0 cannot be both start and end.
    const Row rows[] = {
        {"frame", {0xF0, 0x33, 0xF7}, true},   {"smallest", {0xF0, 0xF7}, true},
        {"no end", {0xF0, 0x33, 0x00}, false}, {"no start", {0x33, 0xF7}, false},
        {"single byte", {0xF0}, false},        {"empty", {}, false},
    };
    for (const Row& row : rows) {
        CSysExMsg message(row.bytes.data(), row.bytes.size());
        EXPECT_EQ(message.IsValid(), row.valid) << row.description;
        // An invalid message keeps none of its bytes: the three bytes without an end give length
        // 0, not 3.
        EXPECT_EQ(message.GetLength(), row.valid ? row.bytes.size() : 0u) << row.description;
    }
}

TEST(StreamErrors, RefusedDeviceGivesTheServiceCodeAndText) {
    CFakeService service({}, {});
    CScopedService scope(service);
    EXPECT_EQ(GetRefusalText(Err::Error), "The fake MIDI service refused the request.");
    // A code that the service does not know still gives a text, so callers can show the result as
    // it is.
    EXPECT_EQ(GetRefusalText(999), "Unknown error");
    uint32_t code = Err::NoError;
    // The service has no devices, so index 0 is refused just like index 3 below. The null receiver
    // is fine here because nothing opens that could call it.
    EXPECT_EQ(CMIDIIn::Open(0, &MIDIInCallback, nullptr, code), nullptr);
    EXPECT_NE(code, Err::NoError);
    // Reset so that the code left by the input cannot pass for the one the output has to set.
    code = Err::NoError;
    EXPECT_EQ(CMIDIOut::Open(3, &MIDIOutCallback, nullptr, code), nullptr);
    EXPECT_NE(code, Err::NoError);
}

} // namespace
