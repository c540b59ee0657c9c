// The emulated drum's answers, checked against frames built byte by byte.
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "emulator/drum.h"
#include "pexa/port/bitstream.h"
#include "pexa/port/packers.h"
#include "tests/support/ctrl_frames.h"

namespace {

using CtrlTest::Bytes;
using Emulator::ExtraReply;
using Emulator::Options;

// One message to a new drum and the replies expected in order; an empty list means the drum must
// stay silent.
struct DrumCase {
    const char* description;
    Options options;
    Bytes query;
    std::vector<Bytes> replies;
};

// Starts from the default options, so a row states just what differs. The parameter is a plain
// function pointer, which a lambda converts to as long as it captures nothing.
Options With(void (*change)(Options&)) {
    Options o;
    change(o);
    return o;
}

TEST(EmulatorDrum, AnswersAsTheOptionsSay) {
    const Bytes spec = CtrlTest::RpyVersionSpec(0, 1, 2);
    const DrumCase cases[] = {
        {"version spec", Options(), CtrlTest::kQryVersionSpec, {spec}},
        {"protocol list", Options(), CtrlTest::kQryProtocol, {CtrlTest::RpyProtocolGood()}},
        {"silent: spec", With([](Options& o) { o.silent = true; }), CtrlTest::kQryVersionSpec, {}},
        {"silent: list", With([](Options& o) { o.silent = true; }), CtrlTest::kQryProtocol, {}},
        {"no dump",
         With([](Options& o) { o.dump = false; }),
         CtrlTest::kQryProtocol,
         {CtrlTest::RpyProtocol({{7, 0}})}},
        {"dump version 2",
         With([](Options& o) { o.dumpVersion = 2; }),
         CtrlTest::kQryProtocol,
         {CtrlTest::RpyProtocol({{7, 0}, {8, 2}})}},
        {"extra spec reply",
         With([](Options& o) { o.extra = ExtraReply::Spec; }),
         CtrlTest::kQryVersionSpec,
         {spec, spec}},
        {"extra spec reply leaves the list alone",
         With([](Options& o) { o.extra = ExtraReply::Spec; }),
         CtrlTest::kQryProtocol,
         {CtrlTest::RpyProtocolGood()}},
        {"extra protocol list",
         With([](Options& o) { o.extra = ExtraReply::Protocol; }),
         CtrlTest::kQryProtocol,
         {CtrlTest::RpyProtocolGood(), CtrlTest::RpyProtocolGood()}},
        {"replies are not answered", Options(), spec, {}},
        {"bad checksum",
         Options(),
         [] {
             Bytes q = CtrlTest::kQryVersionSpec;
             // Flipping 0x40 leaves the top bit alone, so a data byte stays below 0x80 and the
             // message keeps its form; the drum has to notice the changed content.
             q[8] ^= 0x40;
             return q;
         }(),
         {}},
        {"program dump frame the drum does not answer",
         Options(),
         CtrlTest::MakeFrame(8, 3, 0, {0x00}),
         {}},
        {"short message", Options(), {0xF0, 0x33, 0xF7}, {}},
        {"empty message", Options(), {}, {}},
    };
    for (const DrumCase& c : cases) {
        SCOPED_TRACE(c.description);
        // A new drum for each row keeps state from one exchange out of the next.
        Emulator::CDrum drum(c.options);
        std::vector<Bytes> replies;
        drum.OnMessage(c.query, replies);
        EXPECT_EQ(replies, c.replies);
    }
}

// The program dump frames the drum answers, from and into its memory.
class EmulatorDrumPrograms : public ::testing::Test {
protected:
    static Emulator::Program Stored(uint8_t attribute, Bytes data) {
        Emulator::Program program;
        program.present = true;
        program.attribute = attribute;
        program.data = std::move(data);
        return program;
    }
    // The location byte is 0x40 plus the bank index, so 0x42 asks for bank 2; the program byte is
    // the slot, counted from 0.
    static Bytes Query(uint8_t location, uint8_t program) {
        return CtrlTest::MakeFrame(8, 3, 7, {location, program});
    }
    // In these tests result 0 means stored, 1 answers a query that finds no program, 2 comes from
    // the bank's configured result, and 4 refuses data for a slot that does not exist.
    static Bytes Ack(uint8_t location, uint8_t program, uint8_t result) {
        return CtrlTest::MakeFrame(8, 3, 9, {location, program, result});
    }
    // A data message as the manager sends it: 3 field bytes, then the data packed.
    static Bytes Data(uint8_t location, uint8_t program, uint8_t attribute, const Bytes& data) {
        // Packing spreads 8-bit data over 7-bit bytes, so the buffer gets room for the rounded-up
        // size. Seven data bytes are 56 bits and need 8 bytes; the formula gives 3 + 8 + 1 = 12,
        // one of them spare.
        Bytes body(3 + data.size() * 8 / 7 + 1);
        body[0] = location;
        body[1] = program;
        body[2] = attribute;
        // The stream starts behind the three field bytes, which stay unpacked, and its size is
        // given in bits.
        Pexa::Port::CBitStream stream(body.data() + 3, static_cast<uint32_t>(body.size() - 3) * 8);
        EXPECT_TRUE(Pexa::Port::PackBytes(stream, static_cast<uint32_t>(data.size()), data.data()));
        // Cuts off the spare room: after seven data bytes the position is 64 bits, so the body
        // ends at 3 + 8 = 11 bytes. With no data just the three fields remain.
        body.resize(3 + stream.GetPosition() / 8);
        return CtrlTest::MakeFrame(8, 3, 8, body);
    }
    // The drum is passed by reference, so its memory and its frame count carry over from one call
    // to the next within a test.
    std::vector<Bytes> Answer(Emulator::CDrum& drum, const Bytes& frame) {
        std::vector<Bytes> replies;
        drum.OnMessage(frame, replies);
        return replies;
    }
};

TEST_F(EmulatorDrumPrograms, AnswersQueriesFromMemory) {
    Options options;
    // Without this the slots could hold programs from the start, and the empty-slot row would not
    // get its result 1.
    options.empty = true;
    Emulator::CDrum drum(options);
    // Seven bytes fill exactly eight 7-bit groups, highest bit first. 0x81 gives 1000000, which is
    // 0x40; its last bit 1 joins the first six bits of 0x82, 100000, to make 1100000, which is
    // 0x60.
    const Bytes seven = {0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87};
    ASSERT_TRUE(drum.GetMemory().Set(2, 17, Stored(0x00, seven)));
    // A present program without data differs from an empty slot: the query gets a data message
    // with the attribute, not a result. Bank 7 and slot 49 are also the last valid ones, as the
    // rows for slot 50 and location 0x48 show.
    ASSERT_TRUE(drum.GetMemory().Set(7, 49, Stored(0x12, {})));
    struct Row {
        const char* description;
        Bytes query;
        std::vector<Bytes> replies;
    };
    const Row rows[] = {
        {"stored program: the worked data frame",
         Query(0x42, 17),
         {{0xF0, 0x33, 0x7F, 0x7F, 0x08, 0x03, 0x08, 0x42, 0x11, 0x00,
           0x40, 0x60, 0x50, 0x38, 0x24, 0x16, 0x0D, 0x07, 0x35, 0xF7}}},
        {"program of no bytes", Query(0x47, 49), {CtrlTest::MakeFrame(8, 3, 8, {0x47, 49, 0x12})}},
        {"empty slot", Query(0x40, 0), {Ack(0x40, 0, 1)}},
        {"no such slot", Query(0x42, 50), {Ack(0x42, 50, 1)}},
        {"no such bank", Query(0x48, 0), {Ack(0x48, 0, 1)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.description);
        EXPECT_EQ(Answer(drum, row.query), row.replies);
    }
}

TEST_F(EmulatorDrumPrograms, StoresReceivedProgramsAsTheBankResultSays) {
    Options options;
    options.empty = true;
    // The index counts from 0, so this entry governs location 0x43, used below.
    options.bankResult[3] = 2; // bank 4 is protected
    Emulator::CDrum drum(options);
    const Bytes data = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70};
    EXPECT_EQ(Answer(drum, Data(0x41, 5, 0x21, data)), std::vector<Bytes>{Ack(0x41, 5, 0)});
    EXPECT_EQ(drum.GetMemory().Get(1, 5), Stored(0x21, data));
    EXPECT_EQ(Answer(drum, Data(0x43, 5, 0x21, data)), std::vector<Bytes>{Ack(0x43, 5, 2)});
    // A refused program must leave no trace: the result 2 alone would not prove that the slot was
    // left empty.
    EXPECT_FALSE(drum.GetMemory().Get(3, 5).present);
    // Storing to slot 50 gives 4, whereas a query for such a slot gives 1.
    EXPECT_EQ(Answer(drum, Data(0x41, 50, 0x21, data)), std::vector<Bytes>{Ack(0x41, 50, 4)});
    // What it stored it sends back the same.
    EXPECT_EQ(Answer(drum, Query(0x41, 5)), std::vector<Bytes>{Data(0x41, 5, 0x21, data)});
}

TEST_F(EmulatorDrumPrograms, GoesSilentAfterTheGivenNumberOfProgramFrames) {
    Options options;
    options.empty = true;
    // Queries and data messages share this count: the query and the data message below use up the
    // two, and the next of either kind goes unanswered.
    options.silentAfter = 2;
    Emulator::CDrum drum(options);
    EXPECT_EQ(Answer(drum, Query(0x40, 0)).size(), 1u);
    EXPECT_EQ(Answer(drum, Data(0x40, 1, 0, {})).size(), 1u);
    EXPECT_TRUE(Answer(drum, Query(0x40, 1)).empty());
    EXPECT_TRUE(Answer(drum, Data(0x40, 2, 0, {})).empty());
    EXPECT_FALSE(drum.GetMemory().Get(0, 2).present); // a silent drum stores nothing
    // Frames ignored after the limit are not counted, so the number stays at 2 although four were
    // sent.
    EXPECT_EQ(drum.GetProgramFrames(), 2);
    // The handshake is not counted and still answered.
    EXPECT_EQ(Answer(drum, CtrlTest::kQryProtocol).size(), 1u);
}

// The silent option covers program frames as well as the handshake queries.
TEST_F(EmulatorDrumPrograms, SilentDrumAnswersNoProgramFrame) {
    Options options;
    options.silent = true;
    Emulator::CDrum drum(options);
    EXPECT_TRUE(Answer(drum, Query(0x40, 0)).empty());
}

// Each fault that strikes is counted and reported with the frame it struck,
// so that a test of a bad link can first show that its fault happened.
TEST_F(EmulatorDrumPrograms, EveryFaultThatStrikesIsCountedAndLogged) {
    const Bytes query = Query(0x40, 0);
    const Bytes answer = Ack(0x40, 0, 1); // slot 1 is empty
    Bytes corrupted = answer;
    // Byte 7 is the location, the first one after the 7-byte header, so 0x40 becomes 0x41. The
    // checksum keeps its old value and no longer fits, which lets a receiver detect the damage.
    corrupted[7] ^= 0x01;
    // The same bank but slot 25, which nobody asked for; it is expected after the real answer, not
    // in its place.
    const Bytes stray = Ack(0x40, 25, 1);
    struct Row {
        const char* description;
        // A pointer to the option that turns this fault on, so that one loop can set a different
        // field for each row.
        int Options::*fault;
        std::vector<Bytes> replies;
        const char* kind;
        // The frame the log must carry: the query for a lost request, the unsent answer for a lost
        // reply, and for a corrupted reply the bytes after the change.
        Bytes logged;
        // Points to the counter that belongs to the fault, so a fault counted under another kind
        // fails the row.
        int Emulator::CDrum::Faults::*count;
    };
    const Row rows[] = {
        {"lost request",
         &Options::loseRequests,
         {},
         "lost-request",
         query,
         &Emulator::CDrum::Faults::lostRequests},
        {"lost reply",
         &Options::loseReplies,
         {},
         "lost-reply",
         answer,
         &Emulator::CDrum::Faults::lostReplies},
        {"corrupted reply",
         &Options::corruptReplies,
         {corrupted},
         "corrupted-reply",
         corrupted,
         &Emulator::CDrum::Faults::corruptedReplies},
        {"stray reply",
         &Options::strayReplies,
         {answer, stray},
         "stray-reply",
         stray,
         &Emulator::CDrum::Faults::strayReplies},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.description);
        Options options;
        options.empty = true;
        // At 100 the fault must strike the single exchange of the row, so the result does not
        // depend on chance.
        options.*row.fault = 100;
        Emulator::CDrum drum(options);
        std::vector<std::pair<std::string, Bytes>> log;
        drum.SetFaultLog(
            [&](const char* kind, const Bytes& frame) { log.emplace_back(kind, frame); });
        EXPECT_EQ(Answer(drum, query), row.replies);
        // Must stop the test on failure, since the next lines read the first entry, which an empty
        // log does not have.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].first, row.kind);
        EXPECT_EQ(log[0].second, row.logged);
        EXPECT_EQ(drum.GetFaults().*row.count, 1);
    }
    // No fault asked for, none struck.
    Options clean;
    clean.empty = true;
    Emulator::CDrum drum(clean);
    // The same query as in the rows above gets the plain answer, so the differences there come
    // from the faults alone.
    EXPECT_EQ(Answer(drum, query), std::vector<Bytes>{answer});
    const Emulator::CDrum::Faults& none = drum.GetFaults();
    EXPECT_EQ(none.lostRequests + none.lostReplies + none.corruptedReplies + none.strayReplies, 0);
}

} // namespace
