/*
 * Checks how protocol 8's program dump messages are packed, dispatched and unpacked, in both the
 * 7-bit and the plain form. Small factories build packing functions and expected readings; the
 * table tests compare the packed bytes with a frame, feed that frame to a CTestPort and compare
 * what a recording dispatcher kept. Other tests probe the edges: accepted versions and types, cut
 * payloads, data too long for the receive buffer or the transmit buffer, and the field mask. That
 * receive buffer is shared by all dispatchers, so received data is copied out during the handler
 * call.
 */
#include "pexa/protocol/progdump/progdump_messages.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "pexa/protocol/progdump/progdump_base.h"
#include "tests/support/test_port.h"

using namespace Pexa::Protocol::ProgDump;
using Pexa::Port::CBitStream;
using PexaTest::CTestPort;
using PexaTest::MakeFrame;
using Bytes = std::vector<uint8_t>;

namespace {

// What reached a handler: its type and the decoded fields, data copied out of
// the shared buffer.
struct Received {
    // Fields that a message type does not have stay at 0, so one comparison serves every type.
    uint32_t type = 0;
    uint8_t value = 0;
    uint8_t location = 0;
    uint8_t program = 0;
    uint8_t extra = 0;
    uint8_t attribute = 0;
    uint8_t result = 0;
    Bytes data;
    // True only for data messages whose pointer is the shared receive buffer itself.
    // ExpectReceived leaves it out; the test of worked frames checks it.
    bool dataInSharedBuffer = false;
};

// Records each handled message as a Received entry, in call order. The mask given here decides
// which fields the dispatcher expects in incoming data messages, so it has to match the mask the
// sender packed with.
class CRecordingDump : public CProgDumpBase {
public:
    explicit CRecordingDump(CTestPort& owner, uint32_t mask = kSystemFieldMask,
                            uint32_t bufferSize = kReceiveBufferSize)
        : CProgDumpBase(&owner, bufferSize, mask, kProgDumpVersion), registration(&owner, *this) {}

    void OnReqSendCC(CReqSendCC& m) override { KeepValue(kReqSendCC, m.value); }
    void OnQryPatch_EditBuffer(CQryPatch_EditBuffer& m) override {
        KeepValue(kQryPatch_EditBuffer, m.value);
    }
    void OnQryPerf_EditBuffer(CQryPerf_EditBuffer& m) override {
        KeepValue(kQryPerf_EditBuffer, m.value);
    }
    void OnQryPatch_File(CQryPatch_File& m) override { KeepQuery(kQryPatch_File, m); }
    void OnQryPerf_File(CQryPerf_File& m) override { KeepQuery(kQryPerf_File, m); }
    // File messages pass on their program number. The edit-buffer handlers below pass 0, since
    // those messages name no program.
    void OnDtaPatch_File(CDtaPatch_File& m) override { KeepData(kDtaPatch_File, m, m.program); }
    void OnDtaPerf_File(CDtaPerf_File& m) override { KeepData(kDtaPerf_File, m, m.program); }
    void OnDtaPatch_EditBuffer(CDtaPatch_EditBuffer& m) override {
        KeepData(kDtaPatch_EditBuffer, m, 0);
    }
    void OnDtaPerf_EditBuffer(CDtaPerf_EditBuffer& m) override {
        KeepData(kDtaPerf_EditBuffer, m, 0);
    }
    // Filled in by hand because the acknowledgement is the one message here with a result.
    void OnAckPerf_File(CAckPerf_File& m) override {
        Received r;
        r.type = kAckPerf_File;
        r.location = m.location;
        r.program = m.program;
        r.result = m.result;
        calls.push_back(r);
    }

    std::vector<Received> calls;

private:
    void KeepValue(uint32_t type, uint8_t value) {
        Received r;
        r.type = type;
        r.value = value;
        calls.push_back(r);
    }
    // Takes the base that both file queries share, so one function serves patches and
    // performances.
    void KeepQuery(uint32_t type, const CQryFileMsg& m) {
        Received r;
        r.type = type;
        r.location = m.location;
        r.program = m.program;
        calls.push_back(r);
    }
    // A template, because the file and edit-buffer messages differ in type; the program number is
    // passed separately since only the file messages have one.
    template <typename Msg> void KeepData(uint32_t type, const Msg& m, uint8_t program) {
        Received r;
        r.type = type;
        r.location = m.location;
        r.program = program;
        r.extra = m.extra;
        r.attribute = m.attribute;
        // The bytes must be copied now: m.data points into a buffer that the next data message
        // reuses. With size 0 the copy is simply empty.
        r.data.assign(m.data, m.data + m.size);
        r.dataInSharedBuffer = m.data == GetReceiveBuffer();
        calls.push_back(r);
    }

    // Last member, so registration starts once calls exists and ends before calls is destroyed.
    Pexa::Port::CRegistration registration;
};

// Gives 81, 82, 83 and so on. For the lengths used here, 7 and 14, every byte has its top bit set,
// so a packing that dropped top bits could not go unnoticed.
Bytes Sequence(size_t count) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(0x81 + i);
    return bytes;
}

// A data message of `type` (file or edit-buffer layout) with the given fields.
template <typename Msg>
std::function<int(CProgDumpBase*, CBitStream&)> PackData(uint8_t location, uint8_t program,
                                                         uint8_t attribute, const Bytes& data) {
    // Captures by value, so the returned function owns its copy of the data. This matters because
    // callers pass temporaries and the function runs long after they are gone.
    return [=](CProgDumpBase* owner, CBitStream& stream) {
        Msg m(owner, kSystemFieldMask);
        m.location = location;
        // Edit-buffer messages are not derived from CDtaFileMsg and take no program; the argument
        // is then ignored. The test has to be made at compile time for the assignment to compile
        // for both kinds.
        if constexpr (std::is_base_of_v<CDtaFileMsg, Msg>)
            m.program = program;
        m.attribute = attribute;
        m.extra = 0x55; // the mask leaves it out
        // Only a pointer is stored, into the vector held by this lambda, which outlives the Pack
        // call below.
        m.data = data.data();
        m.size = static_cast<uint32_t>(data.size());
        return m.Pack(stream);
    };
}

// Has two expected readings, unlike a single one, because byte-wide fields lose their top bit in
// the 7-bit form and so read back differently.
struct BodyCase {
    const char* description;
    uint32_t type;
    std::function<int(CProgDumpBase*, CBitStream&)> pack;
    Bytes sevenBitBody;
    Bytes plainBody;
    Received expected7; // what the 7-bit body reads back as
    Received expectedPlain;
};

Received Value(uint32_t type, uint8_t value) {
    Received r;
    r.type = type;
    r.value = value;
    return r;
}
// Also builds the acknowledgement, through result, and is the base for Data. Queries leave result
// at 0.
Received Query(uint32_t type, uint8_t location, uint8_t program, uint8_t result = 0) {
    Received r;
    r.type = type;
    r.location = location;
    r.program = program;
    r.result = result;
    return r;
}
Received Data(uint32_t type, uint8_t location, uint8_t program, uint8_t attribute, Bytes data) {
    Received r = Query(type, location, program);
    r.attribute = attribute;
    r.data = std::move(data);
    return r;
}

// Serves the messages whose whole body is a single value byte.
template <typename Msg> std::function<int(CProgDumpBase*, CBitStream&)> PackValue(uint8_t value) {
    return [=](CProgDumpBase* owner, CBitStream& stream) {
        Msg m(owner);
        m.value = value;
        return m.Pack(stream);
    };
}
template <typename Msg>
std::function<int(CProgDumpBase*, CBitStream&)> PackQuery(uint8_t location, uint8_t program) {
    return [=](CProgDumpBase* owner, CBitStream& stream) {
        Msg m(owner);
        m.location = location;
        m.program = program;
        return m.Pack(stream);
    };
}

// Not a template like its neighbours, since only one message type carries a result.
std::function<int(CProgDumpBase*, CBitStream&)> PackAck(uint8_t location, uint8_t program,
                                                        uint8_t result) {
    return [=](CProgDumpBase* owner, CBitStream& stream) {
        CAckPerf_File m(owner);
        m.location = location;
        m.program = program;
        m.result = result;
        return m.Pack(stream);
    };
}

// A case whose body and reading are the same in the 7-bit and the plain form.
BodyCase Same(const char* description, uint32_t type,
              std::function<int(CProgDumpBase*, CBitStream&)> pack, const Bytes& body,
              const Received& expected) {
    // Valid only if each byte-wide field is below 0x80 and there are no data bytes; otherwise the
    // two bodies differ.
    return {description, type, std::move(pack), body, body, expected, expected};
}

// 7 bytes are 56 bits, which fill exactly 8 septets with nothing left over.
const Bytes kSeven = Sequence(7);
const Bytes kFourteen = Sequence(14);
// 81..87 packed: the worked example.
const Bytes kSevenPacked = {0x40, 0x60, 0x50, 0x38, 0x24, 0x16, 0x0D, 0x07};

// Packing runs the data bits together from the top bit down. 81 and 82 are 10000001 and 10000010,
// so the first septet is 1000000 = 40 and the second is 1 followed by 100000 = 60.
std::vector<BodyCase> Bodies() {
    Bytes fourteenPacked = kSevenPacked;
    // 88..8E: the next 7 bytes pack to 8 septets of their own.
    const Bytes next = {0x44, 0x22, 0x31, 0x28, 0x5C, 0x32, 0x1B, 0x0E};
    // Joining the two packed halves is right only because the first 7 bytes end on a septet
    // boundary; the second group starts afresh.
    fourteenPacked.insert(fourteenPacked.end(), next.begin(), next.end());
    // Takes head by value, so the caller's bytes stay unchanged and the extended copy is returned.
    auto join = [](Bytes head, const Bytes& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // Field bytes and data bytes are treated differently in the 7-bit form. An attribute of 0xC5
    // is cut to 0x45, whereas the data bytes 81 to 87 come back whole because they are packed.
    return {
        {"ReqSendCC 0xC5 loses its top bit",
         kReqSendCC,
         PackValue<CReqSendCC>(0xC5),
         {0x45},
         {0xC5},
         Value(kReqSendCC, 0x45),
         Value(kReqSendCC, 0xC5)},
        Same("QryPatch_EditBuffer", kQryPatch_EditBuffer, PackValue<CQryPatch_EditBuffer>(3),
             {0x03}, Value(kQryPatch_EditBuffer, 3)),
        {"QryPerf_EditBuffer",
         kQryPerf_EditBuffer,
         PackValue<CQryPerf_EditBuffer>(0x80),
         {0x00},
         {0x80},
         Value(kQryPerf_EditBuffer, 0),
         Value(kQryPerf_EditBuffer, 0x80)},
        Same("QryPerf_File 0x42, 17", kQryPerf_File, PackQuery<CQryPerf_File>(0x42, 17),
             {0x42, 0x11}, Query(kQryPerf_File, 0x42, 17)),
        {"QryPatch_File 0xC5, 0x91",
         kQryPatch_File,
         PackQuery<CQryPatch_File>(0xC5, 0x91),
         {0x45, 0x11},
         {0xC5, 0x91},
         Query(kQryPatch_File, 0x45, 0x11),
         Query(kQryPatch_File, 0xC5, 0x91)},
        Same("AckPerf_File 0x42, 17, 1", kAckPerf_File, PackAck(0x42, 0x11, 1), {0x42, 0x11, 0x01},
             Query(kAckPerf_File, 0x42, 0x11, 1)),
        {"DtaPerf_File, 7 bytes: 3 + 8 body bytes", kDtaPerf_File,
         PackData<CDtaPerf_File>(0x42, 0x11, 0x00, kSeven), join({0x42, 0x11, 0x00}, kSevenPacked),
         join({0x42, 0x11, 0x00}, kSeven), Data(kDtaPerf_File, 0x42, 0x11, 0, kSeven),
         Data(kDtaPerf_File, 0x42, 0x11, 0, kSeven)},
        {"DtaPerf_File, 14 bytes: 3 + 16 body bytes", kDtaPerf_File,
         PackData<CDtaPerf_File>(0x47, 49, 0x12, kFourteen),
         join({0x47, 0x31, 0x12}, fourteenPacked), join({0x47, 0x31, 0x12}, kFourteen),
         Data(kDtaPerf_File, 0x47, 49, 0x12, kFourteen),
         Data(kDtaPerf_File, 0x47, 49, 0x12, kFourteen)},
        Same("DtaPerf_File, no data: size 0", kDtaPerf_File,
             PackData<CDtaPerf_File>(0x40, 0, 0x7F, {}), {0x40, 0x00, 0x7F},
             Data(kDtaPerf_File, 0x40, 0, 0x7F, {})),
        {"DtaPatch_File, attribute 0xC5", kDtaPatch_File,
         PackData<CDtaPatch_File>(0x41, 2, 0xC5, kSeven), join({0x41, 0x02, 0x45}, kSevenPacked),
         join({0x41, 0x02, 0xC5}, kSeven), Data(kDtaPatch_File, 0x41, 2, 0x45, kSeven),
         Data(kDtaPatch_File, 0x41, 2, 0xC5, kSeven)},
        {"DtaPerf_EditBuffer carries 0 as its second byte", kDtaPerf_EditBuffer,
         PackData<CDtaPerf_EditBuffer>(0x43, 0, 0x01, kSeven),
         join({0x43, 0x00, 0x01}, kSevenPacked), join({0x43, 0x00, 0x01}, kSeven),
         Data(kDtaPerf_EditBuffer, 0x43, 0, 1, kSeven),
         Data(kDtaPerf_EditBuffer, 0x43, 0, 1, kSeven)},
        Same("DtaPatch_EditBuffer", kDtaPatch_EditBuffer,
             PackData<CDtaPatch_EditBuffer>(0x44, 0, 0x02, {}), {0x44, 0x00, 0x02},
             Data(kDtaPatch_EditBuffer, 0x44, 0, 2, {})),
    };
}

void ExpectReceived(const Received& got, const Received& want) {
    EXPECT_EQ(got.type, want.type);
    EXPECT_EQ(got.value, want.value);
    EXPECT_EQ(got.location, want.location);
    EXPECT_EQ(got.program, want.program);
    EXPECT_EQ(got.attribute, want.attribute);
    EXPECT_EQ(got.result, want.result);
    EXPECT_EQ(got.data, want.data);
    // PackData sets extra to 0x55, so a field that slipped past the mask would show up here as
    // well as in the frame.
    EXPECT_EQ(got.extra, 0); // never carried with our mask
}

TEST(ProgDumpMessages, BodiesAreWrittenAndReadBackInBothForms) {
    for (const BodyCase& c : Bodies()) {
        for (bool sevenBit : {true, false}) {
            SCOPED_TRACE(std::string(c.description) + (sevenBit ? ", 7-bit" : ", plain"));
            // The argument asks for the plain form, hence the negation.
            CTestPort port(!sevenBit);
            CRecordingDump dump(port);
            Bytes buffer(292, 0xCC);
            CBitStream stream(buffer.data(), 292 * 8);
            const Bytes& body = sevenBit ? c.sevenBitBody : c.plainBody;
            const Bytes frame = MakeFrame(8, 3, static_cast<uint8_t>(c.type), body);
            // Pack returns the length of the whole frame: 7 head bytes, the body and 2 closing
            // bytes.
            EXPECT_EQ(c.pack(&dump, stream), static_cast<int>(frame.size()));
            EXPECT_FALSE(stream.HasFailed());
            EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + frame.size()), frame);

            // The frame comes from the expected body, so reading is judged independently of what
            // Pack wrote.
            port.Receive(frame);
            // Stops the test before calls[0] is read from an empty list.
            ASSERT_EQ(dump.calls.size(), 1u);
            ExpectReceived(dump.calls[0], sevenBit ? c.expected7 : c.expectedPlain);
        }
    }
}

TEST(ProgDumpMessages, WorkedFramesOnTheMIDIPort) {
    struct Row {
        const char* description;
        std::function<int(CProgDumpBase*, CBitStream&)> pack;
        Bytes frame;
        Received expected;
    };
    // The frames are spelled out in full instead of built by MakeFrame, so the head and the
    // closing bytes are checked too.
    const Row rows[] = {
        {"query",
         PackQuery<CQryPerf_File>(0x42, 0x11),
         {0xF0, 0x33, 0x7F, 0x7F, 0x08, 0x03, 0x07, 0x42, 0x11, 0x3C, 0xF7},
         Query(kQryPerf_File, 0x42, 0x11)},
        {"data",
         PackData<CDtaPerf_File>(0x42, 0x11, 0x00, kSeven),
         {0xF0, 0x33, 0x7F, 0x7F, 0x08, 0x03, 0x08, 0x42, 0x11, 0x00,
          0x40, 0x60, 0x50, 0x38, 0x24, 0x16, 0x0D, 0x07, 0x35, 0xF7},
         Data(kDtaPerf_File, 0x42, 0x11, 0, kSeven)},
        {"acknowledgement",
         PackAck(0x42, 0x11, 1),
         {0xF0, 0x33, 0x7F, 0x7F, 0x08, 0x03, 0x09, 0x42, 0x11, 0x01, 0x13, 0xF7},
         Query(kAckPerf_File, 0x42, 0x11, 1)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.description);
        CTestPort port;
        CRecordingDump dump(port);
        Bytes buffer(292);
        CBitStream stream(buffer.data(), 292 * 8);
        row.pack(&dump, stream);
        // The stream's position counts bits, so dividing by 8 gives the number of bytes Pack has
        // written.
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + stream.GetPosition() / 8), row.frame);
        EXPECT_EQ(port.Receive(row.frame), Pexa::Port::PortStatus::kOk);
        ASSERT_EQ(dump.calls.size(), 1u);
        ExpectReceived(dump.calls[0], row.expected);
        // Only the data row must point into the shared buffer; for the query and the
        // acknowledgement the flag has to stay false.
        EXPECT_EQ(dump.calls[0].dataInSharedBuffer, row.expected.type == kDtaPerf_File);
    }
}

TEST(ProgDumpDispatch, AcceptsVersionsOneToThreeAndTypesUpToNine) {
    struct Row {
        uint8_t version;
        uint8_t type;
        bool delivered;
    };
    // The rows sit on both sides of each limit: versions 0 and 4 are refused while 1 and 3 pass,
    // and type 9 passes while 10 is refused. Type 0 is a valid type.
    const Row rows[] = {{0, 7, false}, {1, 7, true},    {2, 7, true},   {3, 7, true},
                        {4, 7, false}, {3, 9, true},    {3, 10, false}, {3, 0x7F, false},
                        {3, 0, true},  {0x7F, 9, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE("version " + std::to_string(row.version) + ", type " +
                     std::to_string(row.type));
        CTestPort port;
        CRecordingDump dump(port);
        // Three body bytes are enough for the fixed fields of every type, so a frame dropped here
        // was dropped for its version or type, not its length.
        port.Receive(MakeFrame(8, row.version, row.type, {0x42, 0x11, 0x01}));
        EXPECT_EQ(dump.calls.size(), row.delivered ? 1u : 0u);
    }
}

// A payload shorter than the message's fields is not a whole message: it
// reaches no handler (a cut acknowledgement must not read as "Success").
TEST(ProgDumpDispatch, DropsPayloadsShorterThanTheFields) {
    struct Row {
        uint8_t type;
        size_t shortest; // payload bytes of the smallest whole message
    };
    // Data messages need only their 3 field bytes, because a message with no data after them is
    // whole.
    const Row rows[] = {{kReqSendCC, 1},           {kQryPatch_EditBuffer, 1},
                        {kDtaPatch_EditBuffer, 3}, {kQryPatch_File, 2},
                        {kDtaPatch_File, 3},       {kQryPerf_EditBuffer, 1},
                        {kDtaPerf_EditBuffer, 3},  {kQryPerf_File, 2},
                        {kDtaPerf_File, 3},        {kAckPerf_File, 3}};
    for (const Row& row : rows) {
        // The last round uses the smallest whole payload, which must be delivered; each shorter
        // one, down to none, must not be.
        for (size_t length = 0; length <= row.shortest; ++length) {
            SCOPED_TRACE("type " + std::to_string(row.type) + ", payload " +
                         std::to_string(length));
            CTestPort port;
            CRecordingDump dump(port);
            port.Receive(MakeFrame(8, 3, row.type, Bytes(length, 0x01)));
            EXPECT_EQ(dump.calls.size(), length == row.shortest ? 1u : 0u);
        }
    }
}

// Unpack alone, on a payload cut short, reads nothing past the frame: the
// missing fields read as 0 and the stream ends after the closing bytes.
TEST(ProgDumpMessages, UnpackOfAShortPayloadStaysInsideTheFrame) {
    CTestPort port;
    CRecordingDump dump(port);
    struct Row {
        const char* description;
        uint8_t type;
        Bytes body;
    };
    const Row rows[] = {{"ack of two bytes", kAckPerf_File, {0x42, 0x11}},
                        {"data of two bytes", kDtaPerf_File, {0x42, 0x11}},
                        {"query of none", kQryPerf_File, {}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.description);
        // The frame sits at the end of an exact-size buffer.
        Bytes frame = MakeFrame(8, 3, row.type, row.body);
        CBitStream stream(frame.data(), static_cast<uint32_t>(frame.size() * 8));
        // The port remembers the head for ReadHeader; the dispatcher drops the frame.
        port.Receive(frame);
        // Steps over the 7 head bytes, because Unpack starts at the first body byte.
        stream.SetPosition(7 * 8);
        int end = 0;
        if (row.type == kAckPerf_File) {
            CAckPerf_File m(&dump);
            end = m.Unpack(stream);
            EXPECT_EQ(m.location, 0x42);
            EXPECT_EQ(m.program, 0x11);
            // The byte after the program is already a closing byte; reading it as the result would
            // be the mistake this guards against.
            EXPECT_EQ(m.result, 0);
        } else if (row.type == kDtaPerf_File) {
            CDtaPerf_File m(&dump, kSystemFieldMask);
            end = m.Unpack(stream);
            EXPECT_EQ(m.attribute, 0);
            // With the attribute itself missing there can be no data, and the size must be 0
            // rather than wrap below it.
            EXPECT_EQ(m.size, 0u);
        } else {
            CQryPerf_File m(&dump);
            end = m.Unpack(stream);
            EXPECT_EQ(m.location, 0);
            EXPECT_EQ(m.program, 0);
        }
        // Unpack returns the position after the closing bytes, so even a cut payload ends exactly
        // at the frame's length.
        EXPECT_EQ(end, static_cast<int>(frame.size()));
        EXPECT_FALSE(stream.HasFailed());
    }
    // None of the three frames may have reached a handler when the port received them; the values
    // above came from the direct Unpack calls.
    EXPECT_TRUE(dump.calls.empty());
}

// The shared buffer holds 256 bytes: a program of exactly that many arrives
// whole; one whose data would go past it is dropped, never cut.
TEST(ProgDumpDispatch, DataBeyondTheSharedBufferAreDroppedNotStored) {
    struct Row {
        bool sevenBit;
        uint32_t dataBytes; // after the 3 field bytes: septets (7-bit) or bytes
        bool delivered;
        uint32_t size;
    };
    // 292 septets hold 2044 bits, or 255.5 bytes, which count as 256 and just fit. One septet more
    // makes 2051 bits, past the buffer's 2048. In the plain form the limit is simply 256 bytes.
    const Row rows[] = {{true, 292, true, 256},
                        {true, 293, false, 0},
                        {true, 600, false, 0},
                        {false, 256, true, 256},
                        {false, 257, false, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.sevenBit ? "7-bit, " : "plain, ") +
                     std::to_string(row.dataBytes));
        CTestPort port(!row.sevenBit);
        CRecordingDump dump(port);
        Bytes body = {0x42, 0x11, 0x00};
        // Keeps the 3 field bytes and appends zeros as data, as only the length matters here.
        body.resize(3 + row.dataBytes, 0x00);
        port.Receive(MakeFrame(8, 3, kDtaPerf_File, body));
        ASSERT_EQ(dump.calls.size(), row.delivered ? 1u : 0u);
        if (row.delivered) {
            EXPECT_EQ(dump.calls[0].data.size(), row.size);
        }
    }
    // Oversized data must not make the buffer grow.
    EXPECT_EQ(CProgDumpBase::GetReceiveBufferSize(), kReceiveBufferSize);
}

TEST(ProgDumpDispatch, TheFirstDispatcherSetsTheSharedBufferForAll) {
    CTestPort port;
    CRecordingDump first(port);
    uint8_t* buffer = CProgDumpBase::GetReceiveBuffer();
    ASSERT_NE(buffer, nullptr);
    CTestPort other;
    // Asks for only 16 bytes, yet neither the address nor the size may change: a new buffer would
    // leave the first dispatcher's messages pointing at the old one.
    CRecordingDump second(other, kSystemFieldMask, 16);
    EXPECT_EQ(CProgDumpBase::GetReceiveBuffer(), buffer);
    // The other dispatchers in these tests all ask for the default size, so this holds even if an
    // earlier test has already set up the buffer.
    EXPECT_EQ(CProgDumpBase::GetReceiveBufferSize(), kReceiveBufferSize);
}

// 245 data bytes fill the 292-byte transmit buffer exactly; 246 do not fit,
// and the stream says so.
TEST(ProgDumpMessages, TheLargestProgramFillsTheTransmitBuffer) {
    // 245 bytes are 1960 bits, exactly 280 septets, and 7 + 3 + 280 + 2 = 292. 246 bytes need 1968
    // bits, more than 280 septets can hold.
    for (uint32_t size : {245u, 246u}) {
        SCOPED_TRACE(size);
        CTestPort port;
        CRecordingDump dump(port);
        Bytes data(size, 0); // zeros travel whole at any size
        Bytes buffer(292);
        CBitStream stream(buffer.data(), 292 * 8);
        PackData<CDtaPerf_File>(0x40, 0, 0, data)(&dump, stream);
        // The overflow is read from the stream, so a sender has to look at HasFailed after
        // packing.
        EXPECT_EQ(stream.HasFailed(), size > 245);
        if (size == 245) {
            EXPECT_EQ(stream.GetPosition() / 8, 292u);
        }
    }
}

TEST(ProgDumpMessages, FieldBytesFollowTheMask) {
    // The system mask selects the location, the program byte and the attribute, one byte each. The
    // name adds 32 and extra 1, so the full mask 0x1F gives 36.
    EXPECT_EQ(FieldBytes(kSystemFieldMask), 3u);
    EXPECT_EQ(FieldBytes(0), 0u);
    EXPECT_EQ(FieldBytes(kFieldName), 32u);
    EXPECT_EQ(FieldBytes(0x1F), 36u);
}

TEST(ProgDumpMessages, NameAndExtraTravelWhenTheMaskSaysSo) {
    CTestPort port;
    // The dispatcher and the message get the same mask. With different masks the receiver would
    // look for the data at the wrong offset.
    CRecordingDump dump(port, 0x1F);
    CDtaPerf_File m(&dump, 0x1F);
    m.location = 0x41;
    m.program = 3;
    m.extra = 0x22;
    m.attribute = 0x33;
    // The 32 characters run from 0x41 to 0x60, all below 0x80, so the 7-bit form leaves them
    // unchanged.
    for (uint32_t i = 0; i < kNameSize; ++i)
        m.name[i] = static_cast<uint8_t>('A' + i);
    m.data = kSeven.data();
    m.size = 7;
    Bytes buffer(292);
    CBitStream stream(buffer.data(), 292 * 8);
    const int length = m.Pack(stream);
    // 7 head bytes, 36 field bytes, 7 data bytes packed into 8 septets and 2 closing bytes make
    // 53.
    EXPECT_EQ(length, static_cast<int>(7 + 36 + 8 + 2));
    // Here the packed bytes themselves are received, so this is a true round trip without
    // MakeFrame.
    port.Receive(Bytes(buffer.begin(), buffer.begin() + length));
    ASSERT_EQ(dump.calls.size(), 1u);
    EXPECT_EQ(dump.calls[0].extra, 0x22);
    EXPECT_EQ(dump.calls[0].attribute, 0x33);
    // Received keeps no name, so the name is covered indirectly: the data come out right only if
    // all 32 bytes were stepped over.
    EXPECT_EQ(dump.calls[0].data, kSeven);
}

} // namespace
