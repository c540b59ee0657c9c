// The drum emulator's command line, hex log and reply scheduling.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "emulator/hex.h"
#include "emulator/options.h"
#include "emulator/scheduler.h"

namespace {

using Emulator::ExtraReply;
using Emulator::Options;

// Runs the drum emulator's option parser, hex formatter, reply scheduler and DIN line model
// against fixed inputs. The parser is driven by a table: a row holds arguments, whether they are
// accepted and the options they should give, and accepted rows are compared field by field. The
// scheduler and the line take the time as an argument, so their tests compute moments from one
// start time and never sleep. Both keep state between calls, so the order of the calls within
// those two tests matters.
struct OptionCase {
    const char* description;
    // Holds the options alone, without a program name: the empty list stands for a call without
    // options.
    std::vector<std::string> args;
    // False means that the parser must return an error text.
    bool ok;
    // Rejected rows fill this with defaults, which are not compared.
    Options expected;
};

// Starts from the defaults, so a row names just the fields its option changes. The remaining
// fields are then compared with their defaults, which shows an option that touches a field it
// should not.
Options With(void (*change)(Options&)) {
    Options o;
    change(o);
    return o;
}

TEST(EmulatorOptions, ParsesEveryOption) {
    const OptionCase cases[] = {
        {"defaults", {}, true, Options()},
        {"silent", {"--silent"}, true, With([](Options& o) { o.silent = true; })},
        {"no dump", {"--no-dump"}, true, With([](Options& o) { o.dump = false; })},
        {"dump version as next argument", {"--dump-version", "2"}, true, With([](Options& o) {
             o.dumpVersion = 2;
         })},
        {"dump version after =", {"--dump-version=4"}, true, With([](Options& o) {
             o.dumpVersion = 4;
         })},
        {"delay past the time-out", {"--delay", "6000"}, true, With([](Options& o) {
             o.delayMs = 6000;
         })},
        {"extra reply defaults to spec", {"--extra-reply"}, true, With([](Options& o) {
             o.extra = ExtraReply::Spec;
         })},
        {"extra protocol list", {"--extra-reply=protocol"}, true, With([](Options& o) {
             o.extra = ExtraReply::Protocol;
         })},
        {"name", {"--name", "Drum 2"}, true, With([](Options& o) { o.name = "Drum 2"; })},
        {"api", {"--api=alsa"}, true, With([](Options& o) { o.api = "alsa"; })},
        {"help", {"-h"}, true, With([](Options& o) { o.help = true; })},
        {"seed", {"--seed", "42"}, true, With([](Options& o) { o.seed = 42; })},
        {"programs", {"--programs=/tmp/p"}, true, With([](Options& o) { o.programs = "/tmp/p"; })},
        {"empty", {"--empty"}, true, With([](Options& o) { o.empty = true; })},
        {"protected bank 3", {"--result", "3=2"}, true, With([](Options& o) {
             // Banks count from 1 on the command line and from 0 in the array: "3=2" puts code 2
             // at index 2.
             o.bankResult[2] = 2;
         })},
        {"every bank fails, bank 8 writes",
         {"--result=all=4", "--result", "8=0"},
         true,
         With([](Options& o) {
             // The arguments take effect from left to right: "all=4" fills the array, then "8=0"
             // overwrites index 7. In the reverse order bank 8 would end up with 4.
             o.bankResult.fill(4);
             o.bankResult[7] = 0;
         })},
        {"silent after 5", {"--silent-after", "5"}, true, With([](Options& o) {
             o.silentAfter = 5;
         })},
        {"din", {"--din"}, true, With([](Options& o) { o.din = true; })},
        {"save", {"--save", "out"}, true, With([](Options& o) { o.saveFolder = "out"; })},
        {"listing to stdout", {"--listing=-"}, true, With([](Options& o) { o.listing = "-"; })},
        {"result without code", {"--result", "3"}, false, Options()},
        {"result for bank 9", {"--result", "9=2"}, false, Options()},
        {"result for bank 0", {"--result", "0=2"}, false, Options()},
        {"result code above 127", {"--result", "1=128"}, false, Options()},
        {"negative silent-after", {"--silent-after", "-1"}, false, Options()},
        {"seed not a number", {"--seed", "x"}, false, Options()},
        {"programs missing", {"--programs"}, false, Options()},
        {"unknown option", {"--loud"}, false, Options()},
        {"dump version missing", {"--dump-version"}, false, Options()},
        {"dump version not a number", {"--dump-version", "three"}, false, Options()},
        {"dump version too big for a MIDI byte", {"--dump-version", "128"}, false, Options()},
        {"negative delay", {"--delay", "-5"}, false, Options()},
        {"delay with trailing text", {"--delay", "10ms"}, false, Options()},
        {"unknown extra kind", {"--extra-reply=list"}, false, Options()},
        {"empty name", {"--name="}, false, Options()},
        {"unknown api", {"--api", "winmm"}, false, Options()},
        {"a bad link",
         {"--lose-requests", "5", "--lose-replies=6", "--corrupt-replies", "7", "--stray-replies",
          "8", "--fault-seed", "9"},
         true,
         With([](Options& o) {
             // Five different values, so two shares stored in each other's field would show.
             o.loseRequests = 5;
             o.loseReplies = 6;
             o.corruptReplies = 7;
             o.strayReplies = 8;
             o.faultSeed = 9;
         })},
        {"share over 100", {"--lose-replies", "101"}, false, Options()},
        {"share missing", {"--corrupt-replies"}, false, Options()},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.description);
        // A fresh object per row keeps one row's options out of the next.
        Options parsed;
        // The returned text is empty on success; the options themselves come back through the
        // second argument.
        const std::string error = Emulator::ParseOptions(c.args, parsed);
        EXPECT_EQ(error.empty(), c.ok) << error;
        // After a refusal the contents of parsed are left unchecked.
        if (!c.ok)
            continue;
        // Compared one by one so that a failure names the field. A field added to Options needs
        // its own line here, or no row checks it.
        EXPECT_EQ(parsed.silent, c.expected.silent);
        EXPECT_EQ(parsed.dump, c.expected.dump);
        EXPECT_EQ(parsed.dumpVersion, c.expected.dumpVersion);
        EXPECT_EQ(parsed.delayMs, c.expected.delayMs);
        EXPECT_EQ(parsed.extra, c.expected.extra);
        EXPECT_EQ(parsed.name, c.expected.name);
        EXPECT_EQ(parsed.api, c.expected.api);
        EXPECT_EQ(parsed.help, c.expected.help);
        EXPECT_EQ(parsed.seed, c.expected.seed);
        EXPECT_EQ(parsed.programs, c.expected.programs);
        EXPECT_EQ(parsed.empty, c.expected.empty);
        // Compares the whole array, so banks that the arguments did not name are checked too.
        EXPECT_EQ(parsed.bankResult, c.expected.bankResult);
        EXPECT_EQ(parsed.silentAfter, c.expected.silentAfter);
        EXPECT_EQ(parsed.din, c.expected.din);
        EXPECT_EQ(parsed.saveFolder, c.expected.saveFolder);
        EXPECT_EQ(parsed.listing, c.expected.listing);
        EXPECT_EQ(parsed.loseRequests, c.expected.loseRequests);
        EXPECT_EQ(parsed.loseReplies, c.expected.loseReplies);
        EXPECT_EQ(parsed.corruptReplies, c.expected.corruptReplies);
        EXPECT_EQ(parsed.strayReplies, c.expected.strayReplies);
        EXPECT_EQ(parsed.faultSeed, c.expected.faultSeed);
    }
}

TEST(EmulatorHex, UpperCasePairs) {
    EXPECT_EQ(Emulator::ToHex({}), "");
    // A value below 0x10 keeps its leading zero.
    EXPECT_EQ(Emulator::ToHex({0x0A}), "0A");
    // The space stands between bytes, with none after the last.
    EXPECT_EQ(Emulator::ToHex({0xF0, 0x33, 0x7F, 0x00, 0xF7}), "F0 33 7F 00 F7");
}

TEST(EmulatorScheduler, ReleasesFramesWhenDueInOrder) {
    using Clock = Emulator::CScheduler::Clock;
    using std::chrono::milliseconds;
    Emulator::CScheduler scheduler;
    const Clock::time_point t0 = Clock::now();
    // No value means that nothing is waiting, which differs from zero: zero means a frame is due
    // now.
    EXPECT_FALSE(scheduler.TimeToNext(t0).has_value());
    // Added out of order on purpose: the frame due at 10 ms comes second, and two frames share 100
    // ms.
    scheduler.Add(t0 + milliseconds(100), {2});
    scheduler.Add(t0 + milliseconds(10), {1});
    scheduler.Add(t0 + milliseconds(100), {3});
    EXPECT_EQ(scheduler.TimeToNext(t0), milliseconds(10));
    EXPECT_TRUE(scheduler.TakeDue(t0).empty());
    // A frame due exactly at the given time counts as due. It is taken out, while the two frames
    // due at 100 ms stay.
    EXPECT_EQ(scheduler.TakeDue(t0 + milliseconds(10)), std::vector<std::vector<uint8_t>>{{1}});
    // The remaining frames are 100 ms overdue; the wait is cut off at zero rather than returned as
    // -100 ms.
    EXPECT_EQ(scheduler.TimeToNext(t0 + milliseconds(200)), milliseconds(0));
    // Frames with equal due times leave in the order they were added.
    const std::vector<std::vector<uint8_t>> both = {{2}, {3}};
    EXPECT_EQ(scheduler.TakeDue(t0 + milliseconds(200)), both);
    EXPECT_TRUE(scheduler.Empty());
}

TEST(EmulatorDinLine, CarriesOneFrameAfterTheOtherAtThreeHundredTwentyMicrosecondsAByte) {
    using std::chrono::microseconds;
    Emulator::CDinLine line;
    const auto t0 = Emulator::CDinLine::Clock::now();
    // A MIDI byte is 10 bits on the wire at 31250 bits per second, hence 320 microseconds. The
    // result is the time the frame's last byte is through: 10 * 320 = 3200.
    EXPECT_EQ(line.Carry(t0, 10), t0 + microseconds(3200));
    // Ready before the line is free: waits for the frame ahead of it.
    EXPECT_EQ(line.Carry(t0 + microseconds(1000), 292), t0 + microseconds(3200 + 292 * 320));
    // Ready after the line went idle: starts at once.
    const auto later = t0 + std::chrono::seconds(1);
    // The line was busy until 96640 microseconds, well before one second, so no waiting time is
    // added.
    EXPECT_EQ(line.Carry(later, 1), later + microseconds(320));
}

} // namespace
