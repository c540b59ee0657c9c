// A System Exclusive message that the service hands over in parts, one part
// per driver buffer as RtMidi's WinMM input does, fills the queued buffers in
// order and comes out whole.
#include "harl/midi/service_queues.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace Harl::MIDI;

struct Received {
    std::vector<uint8_t> longData;
    int longBuffers = 0;
    int shortMessages = 0;
};

void OnInput(uint32_t message, void* instance, uintptr_t param1, uintptr_t) {
    auto* received = static_cast<Received*>(instance);
    if (message == Msg::InData) {
        ++received->shortMessages;
    } else if (message == Msg::InLongData) {
        const auto* header = reinterpret_cast<MIDIHeader*>(param1);
        received->longData.insert(received->longData.end(), header->data,
                                  header->data + header->bytesRecorded);
        ++received->longBuffers;
    }
}

// F0, data bytes, F7: `length` bytes in all (at least 2).
std::vector<uint8_t> SysEx(size_t length) {
    std::vector<uint8_t> message = {0xF0};
    for (size_t i = 1; i + 1 < length; ++i)
        message.push_back(uint8_t(i % 0x80));
    message.push_back(0xF7);
    return message;
}

struct SplitCase {
    const char* description;
    size_t length;     // of the message
    size_t partLength; // the driver's buffers
};

TEST(InputQueue, JoinsAMessageHandedOverInParts) {
    const SplitCase cases[] = {
        {"one part", 300, 1024},
        {"three parts", 3000, 1024},
        {"the end byte alone in the last part", 2049, 2048},
        {"parts longer than the queue's buffers", 3000, 2048},
    };
    for (const SplitCase& row : cases) {
        SCOPED_TRACE(row.description);
        Received received;
        CInputQueue queue(&OnInput, &received);
        std::vector<std::vector<uint8_t>> storage(16, std::vector<uint8_t>(1024));
        std::vector<MIDIHeader> headers(storage.size());
        for (size_t i = 0; i < headers.size(); ++i) {
            headers[i].data = storage[i].data();
            headers[i].bufferLength = uint32_t(storage[i].size());
            headers[i].flags = Hdr::Prepared;
            ASSERT_EQ(queue.AddBuffer(&headers[i]), Err::NoError);
        }
        queue.Start();
        const std::vector<uint8_t> message = SysEx(row.length);
        for (size_t offset = 0; offset < message.size(); offset += row.partLength) {
            const size_t count = std::min(row.partLength, message.size() - offset);
            queue.Deliver(message.data() + offset, count, 0);
        }
        // A short message after it is still one.
        const uint8_t note[] = {0x90, 0x40, 0x7F};
        queue.Deliver(note, sizeof note, 0);

        EXPECT_EQ(received.longData, message);
        EXPECT_EQ(received.shortMessages, 1);
        queue.Stop();
    }
}

} // namespace
