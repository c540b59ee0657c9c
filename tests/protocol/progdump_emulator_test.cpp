// CProgDump against the drum emulator over the running JACK server: single
// programs travel both ways, septet for septet, and every way a request can
// end reaches the listener.
#include <chrono>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <memory>
#include <string>
#include <vector>

#include "emulator/program_memory.h"
#include "harl/midi/stream.h"
#include "harl/port/port_midi.h"
#include "pexa/port/packers.h"
#include "protocol/progdump.h"
#include "tests/e2e/emulator_process.h"
#include "tests/support/jack_probe.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/wait_for.h"

namespace {

using namespace Protocol::ProgDump;
using BevraTest::RunEventsFor;
using BevraTest::WaitFor;
using Bytes = std::vector<uint8_t>;

// Longer than the handler's 5000 ms time-out.
constexpr std::chrono::milliseconds kReplyWait(9000);

// One callback as the listener got it. The bytes are copied into data, so a test can read them
// after the callback has returned; info and data keep their defaults unless a program arrived.
struct Event {
    bool program = false; // OnProgram, else OnAck
    Result result = Result::kOk;
    ProgramInfo info;
    Bytes data;
};

class CListener : public IProgDump {
public:
    void OnProgram(Result result, const ProgramInfo& info) override {
        Event e;
        e.program = true;
        e.result = result;
        // A request that timed out also arrives through OnProgram, with kNoReply and no program to
        // copy, so info is read on success only.
        if (result == Result::kOk) {
            e.info = info;
            e.data.assign(info.data, info.data + info.size);
        }
        events.push_back(e);
    }
    void OnAck(Result result) override {
        Event e;
        e.result = result;
        events.push_back(e);
    }
    std::vector<Event> events;
};

// JACK applies a connection to its process graph a cycle or more after it
// makes it; a frame sent earlier is lost.
bool WaitForConnection(const std::string& port) {
    jack_client_t* client = BevraTest::OpenJackProbe();
    if (client == nullptr)
        return false;
    // An unknown port name gives null, and the function then returns false without waiting.
    jack_port_t* handle = jack_port_by_name(client, port.c_str());
    const bool connected = handle != nullptr && WaitFor("the port's connection", [&] {
                               return jack_port_connected(handle) >= 1;
                           });
    // The answer is already stored in connected, so the probe can go; the port handle was obtained
    // through this client and is not used after it closes.
    jack_client_close(client);
    RunEventsFor(std::chrono::milliseconds(100));
    return connected;
}

// Each test calls Connect first, wrapped in ASSERT_NO_FATAL_FAILURE: a failed assertion leaves
// only the function it stands in, and without the wrapper the test would go on with no handler in
// dump.
class ProgDumpEmulator : public ::testing::Test {
protected:
    // Starts the emulator with `args` and connects a handler to it.
    void Connect(const std::vector<std::string>& args) {
        ASSERT_TRUE(emulator.Start(args)) << emulator.ReadLog();
        Harl::MIDI::CStreamNames names;
        names.inName = emulator.GetInputDevice();
        names.outName = emulator.GetOutputDevice();
        // The stream is given the port here and the port is given the stream below; both links are
        // needed for a request to go out and its reply to come back.
        stream = Harl::MIDI::CreateStream(names, &port, -1);
        ASSERT_TRUE(stream->IsInputOpen());
        ASSERT_TRUE(stream->IsOutputOpen());
        port.SetStream(stream.get());
        // Both directions must be connected before the handler exists, so no request can be sent
        // into a cable that is not there yet.
        ASSERT_TRUE(WaitForConnection(emulator.GetInputDevice()));
        ASSERT_TRUE(WaitForConnection(emulator.GetOutputDevice()));
        dump = std::make_unique<CProgDump>(&port, &listener);
    }
    void TearDown() override {
        // Taken down in reverse: the handler goes while its port still exists, and the port lets
        // go of the stream before the stream is destroyed. After a failed Connect some of these
        // are still null, which reset accepts.
        dump.reset();
        port.SetStream(nullptr);
        stream.reset();
        emulator.Stop();
    }

    // The request, then its outcome.
    const Event* Request(uint8_t bank, uint8_t program) {
        // Null stands for a refused request as well as for no outcome, so the tests need one check
        // for both.
        if (!dump->RequestProgram(bank, program))
            return nullptr;
        return Outcome();
    }
    const Event* Send(const Bytes& data, uint8_t attribute, uint8_t bank, uint8_t program) {
        if (!dump->SendProgram(data.data(), static_cast<uint32_t>(data.size()), attribute, bank,
                               program))
            return nullptr;
        return Outcome();
    }
    const Event* Outcome() {
        // Only an event added after this line counts as the outcome, so the callback must come
        // during the wait and not from within the request itself.
        const size_t before = listener.events.size();
        if (!WaitFor(
                "a reply or time-out", [&] { return listener.events.size() > before; }, kReplyWait))
            return nullptr;
        // Points into the vector, which may move its elements when the next event is added. Read
        // the outcome before making another request.
        return &listener.events.back();
    }

    // Members are destroyed from the last to the first, so the handler also goes before the
    // listener and the port it was given.
    E2E::CEmulatorProcess emulator;
    Harl::Port::CPortMIDI port;
    std::unique_ptr<Harl::MIDI::CStream> stream;
    CListener listener;
    std::unique_ptr<CProgDump> dump;
};

TEST_F(ProgDumpEmulator, RequestPutsTheWorkedFrameOnTheWireAndGetsTheStoredProgram) {
    ASSERT_NO_FATAL_FAILURE(Connect({"--seed", "1"}));
    Emulator::CProgramMemory memory;
    // The emulator was started with the same seed, so this local copy tells which program the drum
    // holds in a slot without asking it.
    memory.Seed(1);
    const Emulator::Program& stored = memory.Get(2, 17);
    ASSERT_TRUE(stored.present);

    const Event* outcome = Request(2, 17);
    ASSERT_NE(outcome, nullptr);
    // The list has a single entry, so the query was not resent. In it 0x42 is 0x40 plus bank 2,
    // and 0x11 is program 17.
    EXPECT_EQ(emulator.Frames("recv "),
              std::vector<std::string>{"F0 33 7F 7F 08 03 07 42 11 3C F7"});
    EXPECT_TRUE(outcome->program);
    EXPECT_EQ(outcome->result, Result::kOk);
    EXPECT_EQ(outcome->info.location, 0x42);
    EXPECT_EQ(outcome->info.program, 17);
    EXPECT_EQ(outcome->info.attribute, stored.attribute);
    EXPECT_EQ(outcome->info.size, stored.data.size());
    EXPECT_EQ(outcome->data, stored.data);
    EXPECT_EQ(dump->GetPending(), Pending::kIdle);
}

TEST_F(ProgDumpEmulator, EmptySlotEndsWithASuccessfulAcknowledgement) {
    ASSERT_NO_FATAL_FAILURE(Connect({"--seed", "1"}));
    Emulator::CProgramMemory memory;
    memory.Seed(1);
    int slot = 0;
    // The seeded copy is searched for the first slot that the drum holds empty.
    while (memory.Get(2, slot).present)
        ++slot;
    ASSERT_LT(slot, Emulator::kBankSlots);

    const Event* outcome = Request(2, static_cast<uint8_t>(slot));
    ASSERT_NE(outcome, nullptr);
    // An empty slot is a normal answer: it comes through OnAck instead of OnProgram, with kOk and
    // without an error text.
    EXPECT_FALSE(outcome->program);
    EXPECT_EQ(outcome->result, Result::kOk);
    EXPECT_TRUE(dump->GetErrorText().empty());
    EXPECT_EQ(dump->GetPending(), Pending::kIdle);
}

TEST_F(ProgDumpEmulator, ProtectedBankRefusesTheProgram) {
    ASSERT_NO_FATAL_FAILURE(Connect({"--result", "3=2"}));
    // Seven bytes are 56 bits, exactly eight septets, so the program passes the handler's own
    // checks and the refusal comes from the drum.
    const Event* outcome = Send(Bytes(7, 0x11), 0x05, 2, 4);
    ASSERT_NE(outcome, nullptr);
    EXPECT_FALSE(outcome->program);
    // The listener learns only that the request failed; the drum's reason is kept as the handler's
    // error text.
    EXPECT_EQ(outcome->result, Result::kFailed);
    EXPECT_EQ(dump->GetErrorText(), "Memory is protected");
}

TEST_F(ProgDumpEmulator, SilentDrumEndsEveryRequestWithNoReplyAfterTheWholeBudget) {
    ASSERT_NO_FATAL_FAILURE(Connect({"--silent-after", "0"}));
    const auto start = std::chrono::steady_clock::now();
    const Event* outcome = Request(0, 0);
    ASSERT_NE(outcome, nullptr);
    // Not sooner: a drum is given its whole 5 s whatever the resends.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4900));
    // A fetch that times out is reported through OnProgram and a send, further down, through
    // OnAck, so the listener can tell which request went unanswered.
    EXPECT_TRUE(outcome->program);
    EXPECT_EQ(outcome->result, Result::kNoReply);
    EXPECT_EQ(dump->GetErrorText(), "No reply from drum");
    EXPECT_EQ(dump->GetPending(), Pending::kIdle) << "the next request may go out at once";
    EXPECT_GE(emulator.Frames("recv ").size(), 2u) << "the query was sent again";

    // Sent over the same connection straight after the failure, which works only if the time-out
    // has cleared the pending request.
    outcome = Send(Bytes(7, 0x11), 0, 0, 0);
    ASSERT_NE(outcome, nullptr);
    EXPECT_FALSE(outcome->program);
    EXPECT_EQ(outcome->result, Result::kNoReply);
    EXPECT_EQ(dump->GetErrorText(), "No reply from drum");
}

// Replies after 1.5 s: the first attempt's wait runs out, the query goes out
// again, and the duplicate reply it causes is dropped, not taken for the next slot.
TEST_F(ProgDumpEmulator, SlowDrumStillAnswersAndItsDuplicatesAreDropped) {
    ASSERT_NO_FATAL_FAILURE(Connect({"--seed", "1", "--delay", "1500"}));
    Emulator::CProgramMemory memory;
    memory.Seed(1);
    // The query for slot 17 goes out again after about 1000 ms and is answered at about 1500 ms,
    // so the duplicate arrives while slot 18 is awaited. The handler has to tell them apart by the
    // slot in the reply.
    for (uint8_t slot : {17, 18, 19}) {
        SCOPED_TRACE(slot);
        const Event* outcome = Request(2, slot);
        ASSERT_NE(outcome, nullptr);
        EXPECT_EQ(outcome->result, Result::kOk);
        // The seed may leave a slot empty; its outcome is then an acknowledgement with no data to
        // compare.
        if (memory.Get(2, slot).present) {
            ASSERT_TRUE(outcome->program);
            EXPECT_EQ(outcome->info.program, slot);
            EXPECT_EQ(outcome->data, memory.Get(2, slot).data);
        }
    }
    // One event per request: a duplicate passed on to the listener would make this more than 3.
    EXPECT_EQ(listener.events.size(), 3u);
    EXPECT_EQ(dump->GetPending(), Pending::kIdle);
}

// Sizes around the 7-byte groups of the 7-bit form, up to the largest program.
TEST_F(ProgDumpEmulator, ProgramsSentAndFetchedBackAreTheSameByteForByte) {
    BevraTest::CScratchFolder folder("progdump_emulator");
    const std::string saved = folder.Path().string() + "/memory";
    ASSERT_NO_FATAL_FAILURE(Connect({"--empty", "--save", saved, "--din"}));
    // Seven bytes fill eight septets, so the sizes sit on and beside that boundary. The largest,
    // 245 bytes, is 35 full groups.
    const uint32_t sizes[] = {0, 1, 7, 8, 13, 14, 244, 245};
    std::vector<Bytes> sent;
    for (uint8_t slot = 0; slot < std::size(sizes); ++slot) {
        const uint32_t size = sizes[slot];
        SCOPED_TRACE("size " + std::to_string(size));
        Bytes data(size);
        // The value depends on the position and on the slot, so shifted bytes or two programs
        // exchanged would show. For example, byte 1 in slot 2 is 0xA5 ^ 0x25 ^ 0x02 = 0x82.
        for (uint32_t i = 0; i < size; ++i)
            data[i] = static_cast<uint8_t>(0xA5 ^ (i * 37) ^ slot);
        // Only bits that a septet carries: the last size % 7 bits are 0.
        if (size % 7 != 0)
            data.back() &= static_cast<uint8_t>(0xFF << (size % 7));
        // Eight bytes are 64 bits but travel as 9 septets, 63 bits, so the mask 0xFE has cleared
        // the last one. For 13 bytes six bits are lost and the mask is 0xC0.
        ASSERT_TRUE(Pexa::Port::CanPackBytes(size, data.data()));
        // Different for each slot, so an attribute stored with the wrong program would be noticed,
        // and below 0x80, as a MIDI data byte must be.
        const uint8_t attribute = static_cast<uint8_t>(0x40 + slot);

        const Event* stored = Send(data, attribute, 5, slot);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->result, Result::kOk) << dump->GetErrorText();
        const Event* fetched = Request(5, slot);
        ASSERT_NE(fetched, nullptr);
        ASSERT_TRUE(fetched->program);
        EXPECT_EQ(fetched->result, Result::kOk);
        EXPECT_EQ(fetched->info.location, 0x45);
        EXPECT_EQ(fetched->info.program, slot);
        EXPECT_EQ(fetched->info.attribute, attribute);
        EXPECT_EQ(fetched->data, data);
        sent.push_back(data);
    }

    // What the drum wrote out on exit holds the same programs.
    EXPECT_EQ(emulator.Stop(), 0);
    Emulator::CProgramMemory memory;
    ASSERT_EQ(memory.Load(saved), "");
    for (uint8_t slot = 0; slot < sent.size(); ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        EXPECT_TRUE(memory.Get(5, slot).present);
        EXPECT_EQ(memory.Get(5, slot).data, sent[slot]);
        EXPECT_EQ(memory.Get(5, slot).attribute, 0x40 + slot);
    }
    // The first slot after those sent. The emulator started empty, so a program here would mean
    // that something was stored in the wrong place.
    EXPECT_FALSE(memory.Get(5, static_cast<int>(sent.size())).present);
}

} // namespace
