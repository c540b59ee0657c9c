// The drum of a MIDI driver: its options as one line, and frames in and out
// on the link's thread.
#include "emulator/loop/drum_link.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace {

using namespace Emulator;

// One option line and its expected outcome. When error is not empty, the fields after it are not
// compared.
struct ParseCase {
    const char* text;
    const char* error; // empty: accepted
    const char* memory;
    bool loopback;
    int delayMs;
};

TEST(DrumLink, ParsesTheEmulatorsOptionsPlusItsOwn) {
    const ParseCase cases[] = {
        {"", "", "", false, 0},
        {"--memory \"C:\\bevra drum\" --delay 20", "", "C:\\bevra drum", false, 20},
        {"--memory=D:/m --loopback", "", "D:/m", true, 0},
        {"  --delay   5  ", "", "", false, 5},
        {"--memory", "--memory needs a folder", "", false, 0},
        {"--delay x", "--delay needs milliseconds from 0 to 600000", "", false, 0},
        {"--bogus", "unknown option '--bogus'", "", false, 0},
    };
    for (const ParseCase& row : cases) {
        SCOPED_TRACE(row.text);
        LinkOptions options;
        EXPECT_EQ(ParseLinkOptions(row.text, options), row.error);
        // A rejected line is judged by its message alone; what parsing left in the options is not
        // checked.
        if (*row.error != '\0')
            continue;
        EXPECT_EQ(options.memoryFolder, row.memory);
        EXPECT_EQ(options.loopback, row.loopback);
        EXPECT_EQ(options.drum.delayMs, row.delayMs);
    }
}

// Gathers frames handed over on the link's thread while the test waits on its own. The lock covers
// adding and counting; the test reads frames directly after WaitFor has seen the expected number.
class Collector {
public:
    void Add(const std::vector<uint8_t>& frame) {
        std::lock_guard<std::mutex> guard(lock);
        frames.push_back(frame);
        arrived.notify_all();
    }
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> guard(lock);
        // The condition is tested before sleeping and after each wake-up, so frames that came
        // before the call count as well. After 30 seconds without enough frames the result is
        // false.
        return arrived.wait_for(guard, std::chrono::seconds(30),
                                [&] { return frames.size() >= count; });
    }
    std::vector<std::vector<uint8_t>> frames;

private:
    std::mutex lock;
    std::condition_variable arrived;
};

TEST(DrumLink, LoopbackSendsEveryFrameBackInOrder) {
    LinkOptions options;
    ASSERT_EQ(ParseLinkOptions("--loopback --delay 10", options), "");
    Collector collector;
    // Declared after the collector, so the link is destroyed first and its callback never refers
    // to a collector that is gone.
    CDrumLink link(options);
    ASSERT_EQ(link.Start([&](const std::vector<uint8_t>& frame) { collector.Add(frame); }), "");
    // The middle message is a plain three-byte one without the F0 and F7 frame, so loopback must
    // not be limited to system exclusive messages.
    const std::vector<std::vector<uint8_t>> sent = {
        {0xF0, 0x01, 0xF7}, {0x90, 0x40, 0x7F}, {0xF0, 0x02, 0x03, 0xF7}};
    for (const auto& frame : sent)
        link.Receive(frame);
    ASSERT_TRUE(collector.WaitFor(sent.size()));
    EXPECT_EQ(collector.frames, sent);
}

TEST(DrumLink, TheMemoryFolderIsReadInsteadOfTheSeed) {
    BevraTest::CScratchFolder scratch{"drum_link_test"};
    // The test names this subfolder but does not create it; the first link has to.
    const std::string folder = (scratch.Path() / "memory").string();
    {
        // The inner scope ends the first link before the folder is read. SaveMemory is not called
        // here, so the programs must reach the folder through starting or ending the link.
        LinkOptions first;
        ASSERT_EQ(ParseLinkOptions("--seed 3 --memory \"" + folder + "\"", first), "");
        CDrumLink link(first);
        ASSERT_EQ(link.Start([](const std::vector<uint8_t>&) {}), "");
    }
    CProgramMemory seeded;
    seeded.Seed(3);
    CProgramMemory kept;
    ASSERT_EQ(kept.Load(folder), "");
    // A second drum with another seed starts from the folder and leaves it.
    LinkOptions second;
    // Seed 9 differs from seed 3, so a drum that seeded itself despite the existing folder would
    // fail the comparison at the end.
    ASSERT_EQ(ParseLinkOptions("--seed 9 --memory \"" + folder + "\"", second), "");
    CDrumLink link(second);
    ASSERT_EQ(link.Start([](const std::vector<uint8_t>&) {}), "");
    EXPECT_EQ(link.SaveMemory(), "");
    CProgramMemory after;
    ASSERT_EQ(after.Load(folder), "");
    for (int bank = 0; bank < kBankCount; ++bank) {
        for (int slot = 0; slot < kBankSlots; ++slot) {
            // Seed 3 built in memory is the reference for both: kept proves that the first link
            // wrote its programs, after that the second saved the same ones back.
            EXPECT_TRUE(kept.Get(bank, slot) == seeded.Get(bank, slot));
            EXPECT_TRUE(after.Get(bank, slot) == seeded.Get(bank, slot));
        }
    }
}

} // namespace
