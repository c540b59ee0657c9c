// The emulated drum's answers, checked against frames built byte by byte.
#include <gtest/gtest.h>
#include <vector>

#include "emulator/drum.h"
#include "tests/support/ctrl_frames.h"

namespace {

using CtrlTest::Bytes;
using Emulator::ExtraReply;
using Emulator::Options;

struct DrumCase {
    const char* description;
    Options options;
    Bytes query;
    std::vector<Bytes> replies;
};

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
             q[8] ^= 0x40;
             return q;
         }(),
         {}},
        {"program dump frame", Options(), CtrlTest::MakeFrame(8, 3, 7, {0x40, 0x00}), {}},
        {"short message", Options(), {0xF0, 0x33, 0xF7}, {}},
        {"empty message", Options(), {}, {}},
    };
    for (const DrumCase& c : cases) {
        SCOPED_TRACE(c.description);
        Emulator::CDrum drum(c.options);
        std::vector<Bytes> replies;
        drum.OnMessage(c.query, replies);
        EXPECT_EQ(replies, c.replies);
    }
}

} // namespace
