/*
 * Checks the byte layout of protocol 7's control messages and the dispatch that hands received
 * frames to handlers. A table of cases packs a message into a stream, compares the bytes with a
 * frame built by MakeFrame, then feeds that frame to a CTestPort and looks at what the recording
 * dispatcher was given. The other tests cover initial values, received protocol lists, frames that
 * must reach no handler, and bodies that are too short or too long. The port is created before the
 * dispatcher that registers with it, and each case gets a fresh pair so that no recorded call
 * carries over.
 */
#include "pexa/protocol/ctrl/ctrl_messages.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>

#include "pexa/protocol/ctrl/ctrl_base.h"
#include "tests/support/test_port.h"

using namespace Pexa::Protocol::Ctrl;
using Pexa::Port::CBitStream;
using PexaTest::CTestPort;
using PexaTest::MakeFrame;
using Bytes = std::vector<uint8_t>;

namespace {

// Keeps a copy of every message that reaches a handler, in call order.
class CRecordingCtrl : public CCtrlBase {
public:
    explicit CRecordingCtrl(CTestPort& owner) : CCtrlBase(&owner), registration(&owner, *this) {}

    // Each override passes its own type constant, so calls shows which handler ran rather than
    // what the frame's type byte said. A message sent to the wrong handler therefore shows up as a
    // wrong entry.
    void OnReqSetSerial(CReqSetSerial& m) override { Keep(reqSetSerial, m, kReqSetSerial); }
    void OnQryVersionSpec(CQryVersionSpec& m) override { Keep(qryVersionSpec, m, kQryVersionSpec); }
    void OnReqBoot(CReqBoot& m) override { Keep(reqBoot, m, kReqBoot); }
    void OnReqReboot(CReqReboot& m) override { Keep(reqReboot, m, kReqReboot); }
    void OnQryProtocol(CQryProtocol& m) override { Keep(qryProtocol, m, kQryProtocol); }
    void OnQryVersion(CQryVersion& m) override { Keep(qryVersion, m, kQryVersion); }
    void OnAckSetSerial(CAckSetSerial& m) override { Keep(ackSetSerial, m, kAckSetSerial); }
    void OnRpyVersionSpec(CRpyVersionSpec& m) override { Keep(rpyVersionSpec, m, kRpyVersionSpec); }
    void OnRpyProtocol(CRpyProtocol& m) override { Keep(rpyProtocol, m, kRpyProtocol); }
    void OnRpyVersion(CRpyVersion& m) override { Keep(rpyVersion, m, kRpyVersion); }

    // Types in order of arrival. An empty list is how the tests recognise a dropped frame.
    std::vector<uint32_t> calls;
    // A slot stays empty until its handler runs, so a test must know that the handler was called
    // before it dereferences the slot.
    std::optional<CReqSetSerial> reqSetSerial;
    std::optional<CQryVersionSpec> qryVersionSpec;
    std::optional<CReqBoot> reqBoot;
    std::optional<CReqReboot> reqReboot;
    std::optional<CQryProtocol> qryProtocol;
    std::optional<CQryVersion> qryVersion;
    std::optional<CAckSetSerial> ackSetSerial;
    std::optional<CRpyVersionSpec> rpyVersionSpec;
    std::optional<CRpyProtocol> rpyProtocol;
    std::optional<CRpyVersion> rpyVersion;

private:
    // Copies the message, because the reference is only lent for the call. A second message of the
    // same type replaces the first copy, while calls keeps both entries.
    template <typename Msg> void Keep(std::optional<Msg>& slot, Msg& msg, uint32_t type) {
        slot = msg;
        calls.push_back(type);
    }

    // Declared last, so it is set up after the slots and destroyed before them: the object is
    // never registered while the members its handlers write to are missing.
    Pexa::Port::CRegistration registration;
};

struct BodyCase {
    const char* description;
    uint32_t type;
    // Packs a whole frame, not just the body, and returns its length in bytes.
    std::function<int(CCtrlBase*, CBitStream&)> pack;
    Bytes sevenBitBody;
    Bytes plainBody;
    // Runs only after the matching handler is known to have been called. sevenBit matters where a
    // byte-wide field loses its top bit on the way.
    std::function<void(const CRecordingCtrl&, bool sevenBit)> check;
};

// In the 7-bit form a wide integer is cut into septets from its top bit down, and the last septet
// is filled with zeros on the right. 16 bits take 3 bytes and 32 bits take 5, against 2 and 4 in
// the plain form.
const BodyCase kBodies[] = {
    {"QryVersionSpec, selector 0",
     kQryVersionSpec,
     [](CCtrlBase* c, CBitStream& s) {
         CQryVersionSpec m(c);
         m.selector = 0;
         return m.Pack(s);
     },
     {0x00},
     {0x00},
     [](const CRecordingCtrl& r, bool) { EXPECT_EQ(r.qryVersionSpec->selector, 0u); }},
    {"QryProtocol",
     kQryProtocol,
     [](CCtrlBase* c, CBitStream& s) { return CQryProtocol(c).Pack(s); },
     {},
     {},
     [](const CRecordingCtrl& r, bool) { EXPECT_TRUE(r.qryProtocol.has_value()); }},
    {"QryVersion",
     kQryVersion,
     [](CCtrlBase* c, CBitStream& s) { return CQryVersion(c).Pack(s); },
     {},
     {},
     [](const CRecordingCtrl& r, bool) { EXPECT_TRUE(r.qryVersion.has_value()); }},
    {"RpyVersionSpec 0, 0x0102, 3",
     kRpyVersionSpec,
     [](CCtrlBase* c, CBitStream& s) {
         CRpyVersionSpec m(c);
         m.status = 0;
         // 0x0102 splits into 0000000, 1000000 and 10, giving 00 40 40. The 3 below ends in the
         // two bits 11, which become 1100000, so it gives 00 00 60.
         m.version1 = 0x0102;
         m.version2 = 3;
         return m.Pack(s);
     },
     {0x00, 0x00, 0x40, 0x40, 0x00, 0x00, 0x60},
     {0x00, 0x01, 0x02, 0x00, 0x03},
     [](const CRecordingCtrl& r, bool) {
         EXPECT_EQ(r.rpyVersionSpec->status, 0u);
         EXPECT_EQ(r.rpyVersionSpec->version1, 0x0102);
         EXPECT_EQ(r.rpyVersionSpec->version2, 3);
     }},
    {"RpyProtocol 7 v0, 8 v3",
     kRpyProtocol,
     [](CCtrlBase* c, CBitStream& s) {
         CRpyProtocol m(c);
         m.present[7] = true;
         // Version 0 is a real entry: presence is decided by present alone, so 7 is still written
         // as the pair 07 00.
         m.version[7] = 0;
         m.present[8] = true;
         m.version[8] = 3;
         return m.Pack(s);
     },
     {0x02, 0x07, 0x00, 0x08, 0x03},
     {0x02, 0x07, 0x00, 0x08, 0x03},
     [](const CRecordingCtrl& r, bool) {
         // Goes over all 15 numbers, so an entry set by mistake is caught as well as a missing
         // one.
         for (uint32_t n = 0; n < 15; ++n)
             EXPECT_EQ(r.rpyProtocol->present[n], n == 7 || n == 8) << n;
         EXPECT_EQ(r.rpyProtocol->version[7], 0u);
         EXPECT_EQ(r.rpyProtocol->version[8], 3u);
     }},
    {"RpyVersion, item1 0x81",
     kRpyVersion,
     [](CCtrlBase* c, CBitStream& s) {
         CRpyVersion m(c);
         // A byte-wide field is not split into septets: the 7-bit form drops its top bit and 0x81
         // reads back as 0x01. item4 shows the same with 0x85, while the wider fields keep every
         // bit.
         m.item1 = 0x81;
         m.item2 = 0x02;
         m.item3 = 0x1234;
         m.item4 = 0x85;
         m.item5 = 0x06;
         // 0xABCD splits into 1010101, 1110011 and 01, giving 55 73 20.
         m.item6 = 0xABCD;
         m.item7 = 0xFFFF;
         m.item8 = 0x12345678;
         return m.Pack(s);
     },
     {0x01, 0x02, 0x09, 0x0D, 0x00, 0x05, 0x06, 0x55, 0x73, 0x20, 0x7F, 0x7F, 0x60, 0x09, 0x0D,
      0x0A, 0x67, 0x40},
     {0x81, 0x02, 0x12, 0x34, 0x85, 0x06, 0xAB, 0xCD, 0xFF, 0xFF, 0x12, 0x34, 0x56, 0x78},
     [](const CRecordingCtrl& r, bool sevenBit) {
         const CRpyVersion& m = *r.rpyVersion;
         EXPECT_EQ(m.item1, sevenBit ? 0x01 : 0x81);
         EXPECT_EQ(m.item2, 0x02);
         EXPECT_EQ(m.item3, 0x1234);
         EXPECT_EQ(m.item4, sevenBit ? 0x05u : 0x85u);
         EXPECT_EQ(m.item5, 0x06u);
         EXPECT_EQ(m.item6, 0xABCD);
         EXPECT_EQ(m.item7, 0xFFFF);
         EXPECT_EQ(m.item8, 0x12345678u);
     }},
    {"ReqReboot masks in both forms",
     kReqReboot,
     [](CCtrlBase* c, CBitStream& s) {
         CReqReboot m(c);
         // 0x85 is written as 05 even in the plain form, unlike item1 of RpyVersion, which keeps
         // its top bit there.
         m.argument = 0x85;
         return m.Pack(s);
     },
     {0x05},
     {0x05},
     [](const CRecordingCtrl& r, bool) { EXPECT_EQ(r.reqReboot->argument, 5u); }},
    {"ReqBoot 0x12345678",
     kReqBoot,
     [](CCtrlBase* c, CBitStream& s) {
         CReqBoot m(c);
         // The septets are 0001001, 0001101, 0001010, 1100111 and the last four bits 1000, which
         // give 09 0D 0A 67 40.
         m.argument = 0x12345678;
         return m.Pack(s);
     },
     {0x09, 0x0D, 0x0A, 0x67, 0x40},
     {0x12, 0x34, 0x56, 0x78},
     [](const CRecordingCtrl& r, bool) { EXPECT_EQ(r.reqBoot->argument, 0x12345678u); }},
    {"ReqSetSerial 1000",
     kReqSetSerial,
     [](CCtrlBase* c, CBitStream& s) {
         CReqSetSerial m(c);
         // 1000 is 0x3E8. Its low four bits 1000 land in the last septet as 40, and the seven bits
         // above them, 0111110, give 3E.
         m.serial = 1000;
         return m.Pack(s);
     },
     {0x00, 0x00, 0x00, 0x3E, 0x40},
     {0x00, 0x00, 0x03, 0xE8},
     [](const CRecordingCtrl& r, bool) { EXPECT_EQ(r.reqSetSerial->serial, 1000u); }},
    {"AckSetSerial 5",
     kAckSetSerial,
     [](CCtrlBase* c, CBitStream& s) {
         CAckSetSerial m(c);
         m.status = 5;
         return m.Pack(s);
     },
     {0x05},
     {0x05},
     [](const CRecordingCtrl& r, bool) { EXPECT_EQ(r.ackSetSerial->status, 5u); }},
};

TEST(CtrlMessages, BodiesAreWrittenAndReadBackInBothForms) {
    for (const BodyCase& c : kBodies) {
        for (bool sevenBit : {true, false}) {
            SCOPED_TRACE(std::string(c.description) + (sevenBit ? ", 7-bit" : ", plain"));
            // The port's argument selects the plain form, hence the negation.
            CTestPort port(!sevenBit);
            CRecordingCtrl ctrl(port);
            // The 0xCC filler makes a byte that Pack skipped differ from an expected 0.
            Bytes buffer(292, 0xCC);
            CBitStream stream(buffer.data(), 292 * 8);
            const Bytes& body = sevenBit ? c.sevenBitBody : c.plainBody;
            // MakeFrame puts 7 head bytes before the body and 2 closing bytes after it, so an
            // empty body still gives 9 bytes.
            const Bytes frame = MakeFrame(7, 0, static_cast<uint8_t>(c.type), body);

            EXPECT_EQ(c.pack(&ctrl, stream), static_cast<int>(frame.size()));
            EXPECT_FALSE(stream.HasFailed());
            EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + frame.size()), frame);

            // Receives the expected frame rather than the packed one, so a mistake in Pack cannot
            // hide a matching one in the reading code.
            EXPECT_EQ(port.Receive(frame), Pexa::Port::PortStatus::kOk);
            // Must be an ASSERT: check dereferences the slot, which is empty if the handler did
            // not run.
            ASSERT_EQ(ctrl.calls, std::vector<uint32_t>{c.type});
            c.check(ctrl, sevenBit);
        }
    }
}

TEST(CtrlMessages, InitialValues) {
    CTestPort port;
    CRecordingCtrl ctrl(port);
    CRpyVersionSpec spec(&ctrl);
    EXPECT_EQ(spec.status, 3u);
    EXPECT_EQ(spec.version1, 0xFFFF);
    EXPECT_EQ(spec.version2, 0xFFFF);
    CRpyProtocol protocols(&ctrl);
    for (uint32_t n = 0; n < 15; ++n) {
        EXPECT_FALSE(protocols.present[n]);
        EXPECT_EQ(protocols.version[n], 0u);
    }
    EXPECT_EQ(CAckSetSerial(&ctrl).status, 0u);
    EXPECT_EQ(ctrl.GetId(), 7u);
    EXPECT_EQ(ctrl.GetVersion(), 0u);
    // Constructing the dispatcher is enough to make the port find it under its id; no further call
    // is needed.
    EXPECT_EQ(port.GetProtocol(7), &ctrl);
}

TEST(CtrlMessages, ReceivedProtocolLists) {
    struct Case {
        const char* description;
        Bytes body;
        std::vector<uint32_t> present;
    };
    // Pairs may come in any order, and numbers above 14 are ignored without ending the list. In
    // the first case 20 is dropped and 2 after it is still read; in the last, 15 is the first
    // number that does not fit and 14 the last that does.
    const Case cases[] = {
        {"pairs (8,3), (20,1), (2,5)", {0x03, 0x08, 0x03, 0x14, 0x01, 0x02, 0x05}, {2, 8}},
        {"count 0", {0x00}, {}},
        {"pair with number 15 dropped", {0x02, 0x0F, 0x01, 0x0E, 0x02}, {14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        CTestPort port;
        CRecordingCtrl ctrl(port);
        EXPECT_EQ(port.Receive(MakeFrame(7, 0, kRpyProtocol, c.body)), Pexa::Port::PortStatus::kOk);
        ASSERT_TRUE(ctrl.rpyProtocol.has_value());
        for (uint32_t n = 0; n < 15; ++n) {
            const bool expected =
                std::find(c.present.begin(), c.present.end(), n) != c.present.end();
            EXPECT_EQ(ctrl.rpyProtocol->present[n], expected) << n;
        }
    }
}

TEST(CtrlMessages, FramesOfOtherVersionsOrUnknownTypesReachNoHandler) {
    struct Case {
        const char* description;
        Bytes frame;
    };
    // The version 1 frame has a body that version 0 accepts as an empty list, so only its version
    // can keep it from the handler.
    const Case cases[] = {
        {"version 1", MakeFrame(7, 1, kRpyProtocol, {0x00})},
        {"type 10", MakeFrame(7, 0, 10, {})},
        {"type 0x7F", MakeFrame(7, 0, 0x7F, {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        CTestPort port;
        CRecordingCtrl ctrl(port);
        // An ignored frame still counts as received: the port reports kOk, and only the empty call
        // list shows the drop.
        EXPECT_EQ(port.Receive(c.frame), Pexa::Port::PortStatus::kOk);
        EXPECT_TRUE(ctrl.calls.empty());
    }
}

// A body shorter than its fields is never read past: the fields it lacks
// would come from the checksum and the end byte. Such a frame reaches no
// handler; a message without fields needs no body.
TEST(CtrlMessages, ShortBodiesStayInsideTheFrame) {
    struct Case {
        const char* description;
        uint32_t type;
        Bytes body;
        bool handled;
    };
    // Lengths are those of the 7-bit form: RpyVersionSpec needs 1 + 3 + 3 = 7 bytes, RpyVersion 18
    // and a 32-bit field 5. A count of 5 in RpyProtocol calls for 1 + 5 * 2 = 11 bytes, but only 3
    // are there.
    const Case cases[] = {
        {"QryVersion without body", kQryVersion, {}, true},
        {"QryProtocol without body", kQryProtocol, {}, true},
        {"QryVersionSpec without its selector", kQryVersionSpec, {}, false},
        {"RpyVersionSpec one byte short",
         kRpyVersionSpec,
         {0x00, 0x00, 0x40, 0x40, 0x00, 0x00},
         false},
        {"RpyProtocol without its count", kRpyProtocol, {}, false},
        {"RpyProtocol count larger than the pairs", kRpyProtocol, {0x05, 0x07, 0x00}, false},
        {"RpyProtocol half a pair", kRpyProtocol, {0x01, 0x07}, false},
        {"RpyVersion one byte short", kRpyVersion, Bytes(17, 0x01), false},
        {"ReqReboot without its argument", kReqReboot, {}, false},
        {"ReqBoot one byte short", kReqBoot, {0x00, 0x00, 0x00, 0x01}, false},
        {"ReqSetSerial one byte short", kReqSetSerial, {0x00, 0x00, 0x00, 0x01}, false},
        {"AckSetSerial without its status", kAckSetSerial, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        CTestPort port;
        CRecordingCtrl ctrl(port);
        EXPECT_EQ(port.Receive(MakeFrame(7, 0, static_cast<uint8_t>(c.type), c.body)),
                  Pexa::Port::PortStatus::kOk);
        if (c.handled)
            EXPECT_EQ(ctrl.calls, std::vector<uint32_t>{c.type});
        else
            EXPECT_TRUE(ctrl.calls.empty());
    }
}

// Fields past the message's own are skipped: the closing bytes are found at
// the end of the payload.
TEST(CtrlMessages, LongerBodiesAreReadUpToTheirFields) {
    CTestPort port;
    CRecordingCtrl ctrl(port);
    EXPECT_EQ(port.Receive(MakeFrame(7, 0, kAckSetSerial, {0x05, 0x11, 0x22})),
              Pexa::Port::PortStatus::kOk);
    ASSERT_EQ(ctrl.calls, std::vector<uint32_t>{kAckSetSerial});
    EXPECT_EQ(ctrl.ackSetSerial->status, 5u);
}

TEST(CtrlMessages, TheHandshakeQueryFrame) {
    CTestPort port;
    CRecordingCtrl ctrl(port);
    CQryVersionSpec query(&ctrl);
    query.selector = 0;
    Bytes buffer(292);
    CBitStream stream(buffer.data(), 292 * 8);
    // 7 head bytes, 1 selector byte and 2 closing bytes.
    EXPECT_EQ(query.Pack(stream), 10);
    // Send takes the stream Pack has just filled, so the order of these two calls matters.
    EXPECT_EQ(ctrl.Send(stream), 1);
    EXPECT_EQ(port.sent.at(0), (Bytes{0xF0, 0x33, 0x7F, 0x7F, 0x07, 0x00, 0x06, 0x00, 0x7F, 0xF7}));
}

} // namespace
