// Its own program: the send sequence belongs to the whole process.
#include "harl/midi/fake_service.h"
#include "harl/midi/stream.h"
#include "tests/support/midi_test_support.h"

#include <gtest/gtest.h>
#include <memory>

using namespace Harl::MIDI;

TEST(StreamSequence, FirstSendOfTheProcessIsOneAndCountsAcrossStreams) {
    CFakeService service({}, {"Drum"});
    MIDITest::CScopedService scope(service);
    MIDITest::CEventCollector target;
    CStreamNames names;
    names.outName = "Drum";
    const auto frame = MIDITest::MakeSysEx(10);
    const CSysExMsg message(frame.data(), frame.size());
    std::unique_ptr<CStream> first(CreateStream(names, &target, -1));
    EXPECT_EQ(first->SendSysEx(message), 1);
    EXPECT_EQ(first->SendSysEx(message), 2);
    // A send without output takes no number.
    CStreamNames noOutput;
    std::unique_ptr<CStream> closed(CreateStream(noOutput, &target, -1));
    // Were this refused send counted, the second stream below would get 4 instead of 3.
    EXPECT_EQ(closed->SendSysEx(message), -1);
    // The first stream is destroyed before the second is made, so the 3 shows that the count does
    // not live in a stream object or restart with a new one.
    first.reset();
    std::unique_ptr<CStream> second(CreateStream(names, &target, -1));
    EXPECT_EQ(second->SendSysEx(message), 3);
}
