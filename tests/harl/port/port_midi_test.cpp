/*
 * Tests the way a MIDI frame takes between the service and a protocol, and the settings and
 * factory that decide which devices are opened. Frames injected into the fake service pass through
 * the stream to the port, which hands good ones to the protocol registered for their number; Send
 * goes the opposite way and ends in the fake's list of sent messages. The port keeps a plain
 * pointer to a stream owned by the test, so it must be given null before that stream dies.
 * Delivery is not immediate, so the tests wait or run events before they check.
 */
#include "harl/midi/fake_service.h"
#include "harl/port/midi_settings.h"
#include "harl/port/port_midi.h"
#include "harl/port/stream_factory.h"
#include "tests/support/midi_test_support.h"
#include "tests/support/wait_for.h"

#include <gtest/gtest.h>
#include <memory>

using namespace Harl::MIDI;
using BevraTest::RunEventsFor;
using BevraTest::WaitFor;
using Harl::Port::CMIDISettings;
using Harl::Port::CPortMIDI;
using Harl::Port::CStreamFactory;
using MIDITest::CRecordingProtocol;
using MIDITest::CScopedService;
using MIDITest::CTempConfig;
using MIDITest::MakeFrame;

namespace {

// The port's stream over the fake service, as the main window sets it up.
class PortMIDI : public ::testing::Test {
protected:
    // The stream gets the port as its target on creation, and the port gets the stream afterwards;
    // receiving needs the first link, sending the second.
    PortMIDI() : service({"Drum"}, {"Drum"}), scope(service) {
        CStreamNames names;
        names.inName = "Drum";
        names.outName = "Drum";
        stream = CreateStream(names, &port, -1);
        port.SetStream(stream.get());
    }
    // The stream is declared last and so destroyed first. Clearing the pointer here keeps the port
    // from holding a stream that is gone.
    ~PortMIDI() override { port.SetStream(nullptr); }

    CFakeService service;
    CScopedService scope;
    CPortMIDI port;
    std::unique_ptr<CStream> stream;
};

TEST_F(PortMIDI, ReceivedFrameReachesTheRegisteredProtocol) {
    CRecordingProtocol ctrl(&port, 7);
    port.Register(&ctrl);
    // The arguments are protocol number, message type and payload. The number has to match the 7
    // that the protocol was made with; type and payload come back in its header and body.
    service.Inject(MakeFrame(7, 2, {0x01, 0x02}));
    ASSERT_TRUE(WaitFor("ctrl.headers.size() == 1", [&] { return ctrl.headers.size() == 1; }));
    EXPECT_EQ(ctrl.headers[0].type, 2u);
    EXPECT_EQ(ctrl.headers[0].payloadLength, 2u);
    EXPECT_EQ(ctrl.bodies[0], (std::vector<uint8_t>{0x01, 0x02}));
    // The protocol on the stack is destroyed before the fixture's port, so the port must let go of
    // it first.
    port.Unregister(&ctrl);
}

TEST_F(PortMIDI, BadAndForeignFramesReachNoProtocol) {
    CRecordingProtocol ctrl(&port, 7);
    port.Register(&ctrl);
    auto badChecksum = MakeFrame(7, 2, {0x01});
    // Flips one bit so that the frame no longer agrees with its checksum. The top bit is left
    // alone, so a data byte stays a legal data byte inside a system-exclusive message.
    badChecksum[7] ^= 0x40;
    auto foreignMaker = MakeFrame(7, 2, {});
    // The byte after the opening 0xF0 is the manufacturer ID of a system-exclusive message.
    foreignMaker[1] = 0x41;
    struct Row {
        const char* description;
        std::vector<uint8_t> frame;
    };
    const Row rows[] = {
        {"checksum wrong", badChecksum},
        {"other maker", foreignMaker},
        {"protocol 8 while only 7 is registered", MakeFrame(8, 1, {0x10})},
        {"too short", {0xF0, 0x33, 0xF7}},
        {"frame longer than one buffer", MakeFrame(7, 2, std::vector<uint8_t>(3000, 0x11))},
    };
    for (const Row& row : rows) {
        service.Inject(row.frame);
        // There is no event to wait for when nothing should arrive, so events run for a fixed
        // time. The headers are not cleared between rows, so one frame let through also fails the
        // rows after it.
        RunEventsFor(std::chrono::milliseconds(20));
        EXPECT_TRUE(ctrl.headers.empty()) << row.description;
    }
    port.Unregister(&ctrl);
}

TEST_F(PortMIDI, SendHandsTheFrameToTheStream) {
    CRecordingProtocol ctrl(&port, 7);
    port.Register(&ctrl);
    auto frame = MakeFrame(7, 2, {});
    frame.resize(frame.size() + 16, 0xEE); // room behind the frame is not sent
    Pexa::Port::CBitStream bits(frame.data(), uint32_t(frame.size()) * 8);
    // The position, not the buffer length, marks the end of the frame: 72 bits for 9 bytes, with
    // the 16 filler bytes behind it. What is sent must equal the frame alone.
    bits.SetPosition(9 * 8);
    const int sequence = port.Send(&ctrl, bits);
    EXPECT_GT(sequence, 0);
    ASSERT_TRUE(
        WaitFor("service.GetSent().size() == 1", [&] { return service.GetSent().size() == 1; }));
    const auto sent = service.GetSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], MakeFrame(7, 2, {}));
    port.Unregister(&ctrl);
}

TEST_F(PortMIDI, FrameOfAFailedStreamIsRefused) {
    CRecordingProtocol ctrl(&port, 7);
    port.Register(&ctrl);
    auto frame = MakeFrame(7, 2, {});
    Pexa::Port::CBitStream bits(frame.data(), uint32_t(frame.size()) * 8);
    // Placed at the very end of the buffer, so the next write has no room left.
    bits.SetPosition(uint32_t(frame.size()) * 8);
    bits.Write8(0x00); // one byte too many: the stream fails
    ASSERT_TRUE(bits.HasFailed());
    EXPECT_EQ(port.Send(&ctrl, bits), -1);
    // Gives a frame that was queued in spite of the refusal time to appear before the list is
    // checked.
    RunEventsFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(service.GetSent().empty());
    port.Unregister(&ctrl);
}

TEST(PortMIDIWithoutStream, SendsNothing) {
    CPortMIDI port;
    CRecordingProtocol ctrl(&port, 7);
    auto frame = MakeFrame(7, 2, {});
    Pexa::Port::CBitStream bits(frame.data(), uint32_t(frame.size()) * 8);
    bits.SetPosition(uint32_t(frame.size()) * 8);
    EXPECT_EQ(port.GetStream(), nullptr);
    EXPECT_EQ(port.Send(&ctrl, bits), -1);
    // A stream that is gone is never touched once the owner set null.
    CFakeService service({}, {"Drum"});
    CScopedService scope(service);
    CStreamNames names;
    // Naming an output alone is enough here, since the service has no inputs and the test only
    // sends.
    names.outName = "Drum";
    std::unique_ptr<CStream> stream = CreateStream(names, &port, -1);
    port.SetStream(stream.get());
    EXPECT_EQ(port.GetStream(), stream.get());
    port.SetStream(nullptr);
    stream.reset();
    EXPECT_EQ(port.Send(&ctrl, bits), -1);
    EXPECT_TRUE(service.GetSent().empty());
}

TEST(PortMIDIConstants, AsTheMIDIPortDefinesThem) {
    CPortMIDI port;
    EXPECT_EQ(port.GetDeviceByte(), 0x7F);
    EXPECT_EQ(port.GetErrorText(Pexa::Port::PortStatus::kOk), "OK");
    EXPECT_EQ(port.GetErrorText(Pexa::Port::PortStatus::kNotBrunsk), "Not a Brunsk MIDI Message");
}

// Reset leaves the names empty, while Load without entries gives "<no name>", as the next test
// shows. The buffer values are 8 and 2048 in both.
TEST(MIDISettings, ResetGivesTheInitialValues) {
    CMIDISettings settings;
    settings.inName = "x";
    settings.bufferCount = 1;
    settings.Reset();
    EXPECT_EQ(settings.inName, "");
    EXPECT_EQ(settings.outName, "");
    EXPECT_EQ(settings.bufferCount, 8);
    EXPECT_EQ(settings.bufferSize, 2048);
}

TEST(MIDISettings, LoadWithoutEntriesGivesTheDefaults) {
    CTempConfig temp{"midi-settings"};
    // An unrelated entry, so that the config is not empty while the MIDI entries are missing.
    temp.config->Write("/Other/Name", "kept apart");
    CMIDISettings settings;
    settings.Load();
    EXPECT_EQ(settings.inName, "<no name>");
    EXPECT_EQ(settings.outName, "<no name>");
    EXPECT_EQ(settings.bufferCount, 8);
    EXPECT_EQ(settings.bufferSize, 2048);
    // Load changes the config's current path and leaves it at the last group it read, so a
    // relative key used afterwards is looked up under /MIDI/Out.
    EXPECT_EQ(temp.config->GetPath(), "/MIDI/Out");
}

TEST(MIDISettings, SaveThenLoadGivesBackTheFourValues) {
    CTempConfig temp{"midi-settings"};
    CMIDISettings saved;
    saved.inName = "Drum:MIDI In";
    saved.outName = "<Disabled>";
    saved.bufferCount = 4;
    saved.bufferSize = 512;
    saved.Save();
    // Absolute keys, so the result does not depend on the path that Save leaves behind.
    EXPECT_EQ(temp.config->Read("/MIDI/In/Name", ""), "Drum:MIDI In");
    EXPECT_EQ(temp.config->ReadLong("/MIDI/In/BufferCnt", 0), 4);
    EXPECT_EQ(temp.config->ReadLong("/MIDI/In/BufferSize", 0), 512);
    EXPECT_EQ(temp.config->Read("/MIDI/Out/Name", ""), "<Disabled>");
    // The buffer count is stored once, under In, and not repeated for the output.
    EXPECT_FALSE(temp.config->HasEntry("/MIDI/Out/BufferCnt"));
    CMIDISettings loaded;
    loaded.Load();
    EXPECT_TRUE(loaded == saved);
}

TEST(StreamFactory, OpenStreamUsesTheStoredNames) {
    CTempConfig temp{"midi-settings"};
    // The lists run in opposite order, so that "Drum" is input 1 and "Pad" is output 1. Swapped
    // names would open 0 and 0 instead.
    CFakeService service({"Pad", "Drum"}, {"Drum", "Pad"});
    CScopedService scope(service);
    CMIDISettings stored;
    stored.inName = "Drum";
    stored.outName = "Pad";
    stored.Save();
    CPortMIDI port;
    std::unique_ptr<CStream> stream(CStreamFactory::Get().OpenStream(&port, -1));
    ASSERT_TRUE(stream);
    EXPECT_EQ(service.GetOpenedInput(), 1);
    EXPECT_EQ(service.GetOpenedOutput(), 1);
    EXPECT_EQ(&CStreamFactory::Get(), &CStreamFactory::Get());
}

TEST(StreamFactory, OpenStreamWithoutSettingsOpensNothing) {
    CTempConfig temp{"midi-settings"};
    CFakeService service({"Drum"}, {"Drum"});
    CScopedService scope(service);
    CPortMIDI port;
    std::unique_ptr<CStream> stream(CStreamFactory::Get().OpenStream(&port, -1));
    ASSERT_TRUE(stream);
    // Without stored settings the names load as "<no name>", which matches no device. The caller
    // still gets a stream object, just with nothing open in it.
    EXPECT_FALSE(stream->IsOpen());
}

} // namespace
