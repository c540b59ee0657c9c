// The MIDI service layer on Wine's winmm over wineloop.drv sending every frame
// back (--loopback): a System Exclusive message longer than the driver's
// buffers comes out whole, and closing the input while messages arrive does
// not crash and delivers nothing more, round after round.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

#include "harl/midi/device_names.h"
#include "harl/midi/midi_service.h"
#include "harl/midi/rtmidi_service.h"

namespace {

using namespace Harl::MIDI;
using Clock = std::chrono::steady_clock;

// A buffer holds less than the longest messages sent: 3000 bytes take at least three buffers (1024
// + 1024 + 952 when each is filled), and 2049 leave a single byte for the third.
constexpr size_t kBufferSize = 1024;
constexpr size_t kBufferCount = 8;

// What an input received; its buffers go back to it as they come.
struct CInput {
    // Guards bytes, which the callback appends to while the test asks for its size.
    std::mutex lock;
    std::vector<uint8_t> bytes;
    std::unique_ptr<IMIDIInHandle> handle;
    // Neither vector is resized after construction, so the pointers that Open stores in the
    // headers and hands to the driver stay valid.
    std::vector<std::vector<uint8_t>> storage{kBufferCount, std::vector<uint8_t>(kBufferSize)};
    std::vector<MIDIHeader> headers{kBufferCount};

    // instance is the CInput that Open passed to OpenInput, and param1 carries the address of one
    // of its headers.
    static void OnMessage(uint32_t message, void* instance, uintptr_t param1, uintptr_t) {
        auto* self = static_cast<CInput*>(instance);
        if (message != Msg::InLongData)
            return;
        auto* header = reinterpret_cast<MIDIHeader*>(param1);
        std::lock_guard<std::mutex> guard(self->lock);
        self->bytes.insert(self->bytes.end(), header->data, header->data + header->bytesRecorded);
        // An empty buffer is not queued again: winmm hands back unfilled buffers this way when an
        // input is reset, and returning them would keep the queue from draining.
        if (header->bytesRecorded > 0)
            self->handle->AddBuffer(header);
    }

    bool Open(IMIDIService& service, unsigned index) {
        if (service.OpenInput(index, &CInput::OnMessage, this, handle) != Err::NoError)
            return false;
        // Holding the lock makes a callback that arrives early wait until all buffers are queued.
        // The mutex is not recursive, so AddBuffer and Start must not call OnMessage on this
        // thread.
        std::lock_guard<std::mutex> guard(lock);
        for (size_t i = 0; i < kBufferCount; ++i) {
            headers[i].data = storage[i].data();
            headers[i].bufferLength = kBufferSize;
            PrepareHeader(&headers[i]);
            handle->AddBuffer(&headers[i]);
        }
        handle->Start();
        return true;
    }
    size_t Received() {
        std::lock_guard<std::mutex> guard(lock);
        return bytes.size();
    }
};

// Counts the long messages the driver has finished with; until then their data and headers must
// stay in place.
struct COutput {
    std::atomic<int> done{0};
    std::unique_ptr<IMIDIOutHandle> handle;

    static void OnMessage(uint32_t message, void* instance, uintptr_t, uintptr_t) {
        if (message == Msg::OutDone)
            ++static_cast<COutput*>(instance)->done;
    }
};

// F0, data bytes, F7: `length` bytes in all (at least 2).
std::vector<uint8_t> SysEx(size_t length, uint8_t seed) {
    std::vector<uint8_t> message = {0xF0};
    // Data bytes stay below 0x80, since a set high bit would mark a status byte. The seed shifts
    // the pattern so that messages differ: SysEx(64, 3) is F0, then 62 bytes running from 4 to 65,
    // then F7.
    for (size_t i = 1; i + 1 < length; ++i)
        message.push_back(uint8_t((i + seed) % 0x80));
    message.push_back(0xF7);
    return message;
}

// The condition is tested before the clock, so it gets at least one try even with a zero deadline.
template <typename Condition> bool WaitFor(Condition condition, std::chrono::seconds deadline) {
    const auto end = Clock::now() + deadline;
    while (!condition()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

int IndexOf(const std::vector<DeviceName>& devices, const std::string& name) {
    for (size_t i = 0; i < devices.size(); ++i) {
        if (devices[i].name == name)
            return int(i);
    }
    return -1;
}

// Opens only the output; each test opens its own inputs, because closing them is part of what is
// tested.
class WinMMLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::string> inputs;
        for (unsigned i = 0; i < service.GetInputCount(); ++i)
            inputs.push_back(service.GetInputName(i));
        std::vector<std::string> outputs;
        for (unsigned i = 0; i < service.GetOutputCount(); ++i)
            outputs.push_back(service.GetOutputName(i));
        in = IndexOf(MakeDeviceNames(inputs, NameSuffix::kNone), "Bevra Drum");
        // The position in the list of made names serves as the device index, so MakeDeviceNames
        // has to keep the order and number of the names.
        out = IndexOf(MakeDeviceNames(outputs, NameSuffix::kNone), "Bevra Drum");
        ASSERT_GE(in, 0) << "no MIDI in \"Bevra Drum\": is wineloop.drv the prefix's driver?";
        ASSERT_GE(out, 0) << "no MIDI out \"Bevra Drum\"";
        ASSERT_EQ(service.OpenOutput(unsigned(out), &COutput::OnMessage, &output, output.handle),
                  Err::NoError);
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, when the output may never have
        // been opened.
        if (output.handle)
            output.handle->Close();
    }

    // Sends `messages`, which must live until they are done.
    void Send(std::vector<std::vector<uint8_t>>& messages, std::vector<MIDIHeader>& headers) {
        // All headers are created before the first is sent, because growing the vector later would
        // move headers the driver still points to.
        headers.assign(messages.size(), MIDIHeader());
        for (size_t i = 0; i < messages.size(); ++i) {
            headers[i].data = messages[i].data();
            headers[i].bufferLength = uint32_t(messages[i].size());
            headers[i].bytesRecorded = uint32_t(messages[i].size());
            PrepareHeader(&headers[i]);
            // A failed assertion here leaves only Send; the calling test carries on.
            ASSERT_EQ(output.handle->LongMsg(&headers[i]), Err::NoError);
        }
    }

    CRtMidiService service;
    int in = -1;
    int out = -1;
    COutput output;
};

TEST_F(WinMMLoopTest, AMessageLongerThanTheBuffersComesBackWhole) {
    CInput input;
    ASSERT_TRUE(input.Open(service, unsigned(in)));
    std::vector<std::vector<uint8_t>> messages = {SysEx(3000, 1), SysEx(2049, 2), SysEx(64, 3)};
    std::vector<uint8_t> expected;
    for (const auto& message : messages)
        expected.insert(expected.end(), message.begin(), message.end());
    std::vector<MIDIHeader> headers;
    Send(messages, headers);

    EXPECT_TRUE(
        WaitFor([&] { return input.Received() >= expected.size(); }, std::chrono::seconds(30)));
    // Waits for all three sends to finish before messages and headers go out of scope.
    EXPECT_TRUE(WaitFor([&] { return output.done == 3; }, std::chrono::seconds(30)));
    // Closing first lets the next line read bytes without the lock, as no callback is expected any
    // more.
    input.handle->Close();
    EXPECT_EQ(input.bytes, expected);
}

TEST_F(WinMMLoopTest, ClosingTheInputWhileMessagesArriveDoesNotCrash) {
    constexpr int kRounds = 300;
    constexpr int kMessages = 20;
    size_t received = 0;
    for (int round = 0; round < kRounds; ++round) {
        CInput input;
        ASSERT_TRUE(input.Open(service, unsigned(in))) << "round " << round;
        std::vector<std::vector<uint8_t>> messages;
        for (int i = 0; i < kMessages; ++i)
            messages.push_back(SysEx(64, uint8_t(i)));
        std::vector<MIDIHeader> headers;
        // The count runs on across rounds: the third round starts at 40 and waits for 60.
        const int doneBefore = output.done;
        Send(messages, headers);
        // Closed as soon as the first message is back: the rest is on its way.
        WaitFor([&] { return input.Received() > 0; }, std::chrono::seconds(10));
        input.handle->Close();
        // Anything from nothing, if the wait timed out, to all 20 messages may have arrived by
        // now.
        const size_t atClose = input.Received();
        received += atClose;
        ASSERT_TRUE(WaitFor([&] { return output.done == doneBefore + kMessages; },
                            std::chrono::seconds(30)))
            << "round " << round;
        // The rest came back to a closed input: none of it may reach the callback.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(input.Received(), atClose) << "round " << round << ": data after Close";
    }
    // The wait for the first message is not checked in each round, so this catches a run in which
    // nothing ever came back.
    EXPECT_GT(received, 0u);
}

} // namespace
