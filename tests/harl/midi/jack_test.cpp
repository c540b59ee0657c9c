// Against a running JACK server (the test script starts one with the dummy
// driver): the devices are the test's own virtual ports.
#include "harl/midi/jack_teardown.h"
#include "harl/midi/port_watcher.h"
#include "harl/midi/rtmidi_service.h"
#include "harl/midi/stream.h"
#include "harl/port/port_midi.h"
#include "tests/support/jack_probe.h"
#include "tests/support/midi_test_support.h"
#include "tests/support/wait_for.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <memory>
#include <mutex>
#include <rtmidi/RtMidi.h>
#include <thread>
#include <unistd.h>

using namespace Harl::MIDI;
using BevraTest::RunEventsFor;
using BevraTest::WaitFor;
using MIDITest::CEventCollector;
using MIDITest::CRecordingProtocol;
using MIDITest::MakeFrame;
using MIDITest::MakeSysEx;

namespace {

const char* const kSourceName = "Bevra Test Source:out"; // a MIDI input of the program
const char* const kSinkName = "Bevra Test Sink:in";      // a MIDI output of the program

// Compares whole names with their letter case, so a name that only contains the wanted one does
// not count.
bool Contains(const std::vector<wxString>& names, const wxString& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// JACK makes a connection in the server at once but applies it to the
// process graph a cycle or more later; a message sent before that is lost.
// Waits until `port` has `count` connections, then a few cycles more.
bool WaitForConnections(const char* port, int count) {
    jack_client_t* client = BevraTest::OpenJackProbe();
    if (client == nullptr)
        return false;
    jack_port_t* handle = jack_port_by_name(client, port);
    // The handle is null if no such port exists, and then there is no wait at all.
    const bool connected = handle != nullptr && WaitFor("the port's connections", [&] {
                               return jack_port_connected(handle) >= count;
                           });
    // The handle belongs to this client, so the result is taken before the client is closed.
    jack_client_close(client);
    // Gives the graph the few cycles it needs, while events of the program are still handled.
    RunEventsFor(std::chrono::milliseconds(100));
    return connected;
}

// An empty name stands for a direction that the stream is not to open.
CStreamNames Names(const wxString& in, const wxString& out) {
    CStreamNames names;
    names.inName = in;
    names.outName = out;
    return names;
}

// The drum's side: a virtual output that the program reads and a virtual
// input that keeps what the program sends.
class JackService : public ::testing::Test {
protected:
    // Also called in the middle of a test to bring the device back, so it has to work more than
    // once on the same fixture.
    void SetUp() override {
        if (access("/dev/snd/seq", F_OK) != 0) {
            // Without ALSA the first compiled API that opens is JACK.
            ASSERT_EQ(service.GetApiName(), "jack") << "no JACK server answers";
        }
        // JACK joins the client name and the port name with a colon, which gives kSourceName here
        // and kSinkName below. The constants have to change along with these.
        source = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "Bevra Test Source");
        source->openVirtualPort("out");
        sink = std::make_unique<RtMidiIn>(RtMidi::UNIX_JACK, "Bevra Test Sink");
        // RtMidi drops System Exclusive messages unless told otherwise. The first false lets them
        // through; timing and active sensing stay ignored.
        sink->ignoreTypes(false, true, true);
        // Set before the port opens, so even the first message goes to the callback.
        sink->setCallback(&JackService::OnSinkMessage, this);
        sink->openVirtualPort("in");
    }

    // Runs on a thread of JACK and not on the test's own, hence the lock around the list.
    static void OnSinkMessage(double, std::vector<unsigned char>* message, void* user) {
        auto* self = static_cast<JackService*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->received.push_back(*message);
    }

    // Returns a copy made under the lock, so a test can look at it while more messages arrive.
    std::vector<std::vector<uint8_t>> Received() {
        std::lock_guard<std::mutex> guard(lock);
        return received;
    }

    CRtMidiService& service = static_cast<CRtMidiService&>(GetMIDIService());
    std::unique_ptr<RtMidiOut> source;
    std::unique_ptr<RtMidiIn> sink;
    std::mutex lock;
    std::vector<std::vector<uint8_t>> received;
};

TEST_F(JackService, ListsDevicesByTheirExactNames) {
    const std::vector<wxString> inputs = GetInputNames();
    const std::vector<wxString> outputs = GetOutputNames();
    EXPECT_TRUE(Contains(inputs, kSourceName));
    EXPECT_TRUE(Contains(outputs, kSinkName));
    // The two directions are listed apart: what the program can write to must not be offered as an
    // input.
    EXPECT_FALSE(Contains(inputs, kSinkName));
    EXPECT_GE(FindInputDevice(kSourceName), 0);
    EXPECT_GE(FindOutputDevice(kSinkName), 0);
    // Another letter case is another device, and below, the client's name without its port is none
    // at all.
    EXPECT_EQ(FindInputDevice("bevra test source:out"), -1);
    EXPECT_EQ(FindOutputDevice("Bevra Test Sink:IN"), -1);
    EXPECT_EQ(FindInputDevice("Bevra Test Source"), -1);
}

TEST_F(JackService, AnOpeningTellsAServerThatIsNotThereFromOneThatIs) {
    jack_status_t status;
    // Without JackNoStartServer the library might start a server itself, and the test would no
    // longer tell whether one was there.
    jack_client_t* client = jack_client_open("Bevra Test Probe", JackNoStartServer, &status);
    ASSERT_NE(client, nullptr);
    // Asked straight after the opening, as it tells only about the last one.
    EXPECT_EQ(GetLastJackClientOpen(), ClientOpen::kSettled);
    jack_client_close(client);

    // JackServerName makes jack_client_open read one more argument, the server's name. Without the
    // flag the default server would answer, and the opening would succeed.
    const auto options = jack_options_t(JackNoStartServer | JackServerName);
    client = jack_client_open("Bevra Test Probe", options, &status, "bevra-no-such-server");
    ASSERT_EQ(client, nullptr);
    EXPECT_NE(status & JackServerFailed, 0);
    EXPECT_EQ(GetLastJackClientOpen(), ClientOpen::kNoService);
}

TEST_F(JackService, EnvironmentVariableForcesTheApi) {
    struct Row {
        const char* forced;
        const char* expected;
    };
    // Whether ALSA can be opened depends on the machine, so the expected name for that row does
    // too.
    const bool haveAlsa = access("/dev/snd/seq", F_OK) == 0;
    const Row rows[] = {
        {"jack", "jack"},
        {"alsa", haveAlsa ? "alsa" : ""},
        {"no such api", ""},
    };
    for (const Row& row : rows) {
        setenv(kMIDIApiVariable, row.forced, 1);
        // A service of its own is built after the variable is set, as the fixture's service has
        // already chosen its API.
        CRtMidiService forced;
        // A forced API that cannot be used leaves the name empty; JACK is running here, but it is
        // not taken instead.
        EXPECT_EQ(forced.GetApiName(), row.expected) << row.forced;
    }
    // The environment belongs to the whole process, so the variable must not stay for later tests.
    unsetenv(kMIDIApiVariable);
}

TEST_F(JackService, OwnClientsHaveFixedNamesAndAreNotListed) {
    CEventCollector target;
    std::unique_ptr<CStream> stream(CreateStream(Names(kSourceName, kSinkName), &target, -1));
    ASSERT_TRUE(stream->IsInputOpen());
    ASSERT_TRUE(stream->IsOutputOpen());
    jack_client_t* client = BevraTest::OpenJackProbe();
    ASSERT_NE(client, nullptr);
    // The pattern is a regular expression, tied to the start of the name. The result is an array
    // that ends with a null pointer, or null if nothing matches.
    const char** ports = jack_get_ports(client, "^Bevra Manager", nullptr, 0);
    std::vector<std::string> own;
    for (size_t index = 0; ports != nullptr && ports[index] != nullptr; ++index)
        own.push_back(ports[index]);
    // The names have been copied into strings by now, so the array can go.
    jack_free(ports);
    jack_client_close(client);
    // The server promises no order, and the comparison needs one.
    std::sort(own.begin(), own.end());
    EXPECT_EQ(own, (std::vector<std::string>{"Bevra Manager In:Bevra Manager In",
                                             "Bevra Manager Out:Bevra Manager Out"}));
    // The ports exist at the server, as just shown, yet neither list may offer them, or the
    // program could be connected to itself.
    for (const wxString& name : GetInputNames())
        EXPECT_FALSE(name.StartsWith("Bevra Manager")) << name;
    for (const wxString& name : GetOutputNames())
        EXPECT_FALSE(name.StartsWith("Bevra Manager")) << name;
}

TEST_F(JackService, FrameSentByTheStreamArrivesIntact) {
    CEventCollector target;
    std::unique_ptr<CStream> stream(CreateStream(Names("", kSinkName), &target, -1));
    ASSERT_TRUE(stream->IsOutputOpen());
    const auto frame = MakeSysEx(300);
    // A frame sent before the connection is in the process graph would be lost and the wait below
    // would run out.
    ASSERT_TRUE(WaitForConnections(kSinkName, 1));
    const int32_t sequence = stream->SendSysEx(CSysExMsg(frame.data(), frame.size()));
    EXPECT_GT(sequence, 0);
    ASSERT_TRUE(WaitFor("!Received().empty()", [&] { return !Received().empty(); }));
    // The 300 bytes must arrive as one message and not as several parts.
    ASSERT_EQ(Received().size(), 1u);
    EXPECT_EQ(Received()[0], frame);
}

TEST_F(JackService, FrameFromTheDeviceReachesTheRegisteredProtocolThroughThePort) {
    // Declared before the stream that posts to it, so it is destroyed after it.
    Harl::Port::CPortMIDI port;
    std::unique_ptr<CStream> stream(CreateStream(Names(kSourceName, ""), &port, -1));
    ASSERT_TRUE(stream->IsInputOpen());
    port.SetStream(stream.get());
    CRecordingProtocol ctrl(&port, 7);
    port.Register(&ctrl);
    CEventCollector observer;
    // The collector sees the same events the port gets, to check the thread.
    std::unique_ptr<CStream> watch(CreateStream(Names(kSourceName, ""), &observer, -1));
    std::vector<uint8_t> body(291);
    // The mask keeps each byte below 0x80. A higher one would be a status byte and end the System
    // Exclusive message early.
    for (size_t index = 0; index < body.size(); ++index)
        body[index] = uint8_t(index & 0x7F);
    const auto frame = MakeFrame(7, 4, body);
    // The frame adds 9 bytes to the 291 of the body.
    ASSERT_EQ(frame.size(), 300u);
    ASSERT_TRUE(WaitForConnections(kSourceName, 2));
    source->sendMessage(frame.data(), frame.size());
    // Waits for both receivers, as either of them may be served first.
    ASSERT_TRUE(WaitFor("ctrl.headers.size() == 1 && observer.sysEx.size() == 1",
                        [&] { return ctrl.headers.size() == 1 && observer.sysEx.size() == 1; }));
    EXPECT_EQ(ctrl.headers[0].type, 4u);
    EXPECT_EQ(ctrl.bodies[0], body);
    EXPECT_EQ(observer.sysEx[0].data, frame);
    EXPECT_TRUE(observer.sysEx[0].ok);
    // The data comes in on a thread of JACK, but the events have to be handled on the main thread.
    EXPECT_TRUE(observer.onMainThread);
    // The protocol and the stream are destroyed before the port, so the port has to let go of both
    // first.
    port.Unregister(&ctrl);
    port.SetStream(nullptr);
}

TEST_F(JackService, LongMessageArrivesInPiecesOfAtMost2048Bytes) {
    CEventCollector target;
    std::unique_ptr<CStream> stream(CreateStream(Names(kSourceName, ""), &target, -1));
    ASSERT_TRUE(stream->IsInputOpen());
    const auto message = MakeSysEx(5000);
    ASSERT_TRUE(WaitForConnections(kSourceName, 1));
    source->sendMessage(message.data(), message.size());
    // 5000 bytes make 2048 + 2048 + 904, so three events are expected, and joined in order they
    // must give the message again.
    ASSERT_TRUE(WaitFor("target.sysEx.size() == 3", [&] { return target.sysEx.size() == 3; }));
    EXPECT_EQ(target.sysEx[0].length, 2048u);
    EXPECT_EQ(target.sysEx[1].length, 2048u);
    EXPECT_EQ(target.sysEx[2].length, 904u);
    EXPECT_EQ(target.Received(), message);
}

TEST_F(JackService, EmptyOutputNameGivesMinusOne) {
    CEventCollector target;
    std::unique_ptr<CStream> stream(CreateStream(Names(kSourceName, ""), &target, -1));
    const auto frame = MakeSysEx(20);
    EXPECT_EQ(stream->SendSysEx(CSysExMsg(frame.data(), frame.size())), -1);
    // Leaves time for a message sent by mistake to arrive; an immediate check would pass in either
    // case.
    RunEventsFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(Received().empty());
}

TEST_F(JackService, StreamDestroyedWhileDataArrivesPostsNothingAfterClosing) {
    CEventCollector target;
    std::unique_ptr<CStream> stream = CreateStream(Names(kSourceName, ""), &target, -1);
    ASSERT_TRUE(stream->IsInputOpen());
    std::atomic<bool> stop{false};
    // Sends about once a millisecond from another thread, so that data is on its way at the moment
    // the stream is closed.
    std::thread sender([&] {
        const auto frame = MakeSysEx(200);
        while (!stop) {
            source->sendMessage(frame.data(), frame.size());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Proves that data is flowing before the stream is destroyed.
    ASSERT_TRUE(WaitFor("target.sysEx.size() >= 5", [&] { return target.sysEx.size() >= 5; }));
    stream.reset();
    // Events posted before the closing may still be in the queue. They are handled here, so that
    // they do not count as late ones.
    RunEventsFor(std::chrono::milliseconds(30));
    const size_t handled = target.sysEx.size();
    // The sender is still running through this wait, so a callback that outlived the stream would
    // show up as a higher count.
    RunEventsFor(std::chrono::milliseconds(150));
    stop = true;
    sender.join();
    EXPECT_EQ(target.sysEx.size(), handled);
}

TEST_F(JackService, ADeviceBackAtOnceUnderItsNameIsFoundAgainEveryTime) {
    // The device's ports go and come back within one cycle of the monitor:
    // a listing sees them there, yet the stream's connections are gone.
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        CEventCollector target;
        std::unique_ptr<CStream> stream(CreateStream(Names(kSourceName, kSinkName), &target, -1));
        ASSERT_TRUE(stream->IsInputOpen() && stream->IsOutputOpen());
        // Both connections have to exist before the ports go, or there would be no link to lose.
        ASSERT_TRUE(WaitForConnections(kSourceName, 1));
        ASSERT_TRUE(WaitForConnections(kSinkName, 1));
        CPortMonitor monitor(stream->GetNames(), MissingOf(*stream));
        ASSERT_TRUE(monitor.IsNotified());

        // Both clients are closed before SetUp makes new ones. Without this the new client would
        // be built while the old one still held the name, and JACK would give it a different one.
        sink.reset();
        source.reset();
        SetUp();

        // Kept outside the lambda because the value that ended the wait is checked below; another
        // Poll might give a different one.
        CPortMonitor::Change change = CPortMonitor::Change::kNone;
        ASSERT_TRUE(WaitFor("the monitor to see the link lost", [&] {
            change = monitor.Poll(false);
            return change != CPortMonitor::Change::kNone;
        }));
        // The loss has to be reported first, although the names are listed again by now. Only
        // after that may the monitor report the device as back.
        EXPECT_EQ(change, CPortMonitor::Change::kVanished);
        ASSERT_TRUE(WaitFor(
            "the monitor to find the device back",
            [&] { return monitor.Poll(false) == CPortMonitor::Change::kBack; },
            std::chrono::seconds(15)));
        // Once the device is back, neither direction may still be marked as missing.
        EXPECT_FALSE(monitor.GetMissing().Any());
    }
}

} // namespace
