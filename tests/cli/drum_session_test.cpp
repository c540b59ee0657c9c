// The tool's connection over the in-memory MIDI service: when the service does
// not answer (made to hang in its open call: a note once, then the tool gives up
// within its bound instead of waiting for ever), when another job holds the drum
// (nothing is sent) and when the drum leaves the handshake unanswered.
#include "cli/arguments.h"
#include "cli/console_progress.h"
#include "cli/drum_session.h"
#include "file/drum_lock.h"
#include "harl/midi/fake_service.h"
#include "tests/support/midi_test_support.h"
#include "tests/support/wait_for.h"

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <wx/utils.h>

namespace {

using namespace std::chrono_literals;

// Reads from the start to the end in pieces of 256 bytes, so the length need not be known. The
// flush comes first so that text still in the buffer is in the file.
std::string ReadAll(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[256];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    return text;
}

// Goes on one character after each hit, so overlapping matches count too.
size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Checks three things in turn: Connect comes back although the open call does not, the waiting
// note appears once, and the abandoned call cleans up after itself once it is let go.
TEST(DrumSession, GivesUpOnAServiceThatHangsInItsOpenCall) {
    Harl::MIDI::CFakeService service({"Drum:MIDI Out"}, {"Drum In:MIDI In"});
    MIDITest::CScopedService scope(service);
    service.BlockOpens(true);
    std::FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    {
        // The inner block ends the session and the progress object before their log is read and
        // closed.
        Cli::CConsoleProgress progress(log, false);
        Cli::CDrumSession session(progress, Cli::ServiceBounds{100ms, 400ms});
        const auto start = std::chrono::steady_clock::now();
        const Cli::ConnectOutcome connected = session.Connect({"Drum:MIDI Out", "Drum In:MIDI In"});
        EXPECT_EQ(connected.result, Cli::ConnectResult::kServiceSilent);
        EXPECT_EQ(connected.ExitCode(), 3);
        // A lower bound only, so a slow machine cannot fail it. It shows that the full 400 ms were
        // granted.
        EXPECT_GE(std::chrono::steady_clock::now() - start, 400ms);
        // The message speaks in whole seconds, so the bound of 400 ms appears as 1.
        EXPECT_EQ(connected.error, "The MIDI service did not answer within 1 seconds");
        EXPECT_EQ(session.GetEngine(), nullptr);
        // The open call is still stuck at this point: Connect left it behind and did not wait for
        // it.
        EXPECT_EQ(service.GetBlockedOpens(), 1);
    }
    EXPECT_EQ(CountOf(ReadAll(log), Cli::kWaitingForService), 1u);
    std::fclose(log);

    // The call returns at last: its thread ends and closes what it opened.
    service.BlockOpens(false);
    // The wait is needed because the abandoned call still works with service, a local of this
    // test, which must not be destroyed under it.
    EXPECT_TRUE(BevraTest::WaitFor("the abandoned call to end",
                                   [] { return Cli::GetAbandonedServiceCalls() == 0; }));
    EXPECT_EQ(service.GetOpenInputCount(), 0);
}

// The same short bounds as above, but the service answers at once and lacks the second port. That
// ends Connect with a reason of its own and without the note.
TEST(DrumSession, APromptServiceNeedsNoNote) {
    Harl::MIDI::CFakeService service({"Drum:MIDI Out"}, {"Other:MIDI In"});
    MIDITest::CScopedService scope(service);
    std::FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    {
        Cli::CConsoleProgress progress(log, false);
        Cli::CDrumSession session(progress, Cli::ServiceBounds{100ms, 400ms});
        const Cli::ConnectOutcome connected = session.Connect({"Drum:MIDI Out", "Drum In:MIDI In"});
        EXPECT_EQ(connected.result, Cli::ConnectResult::kPortMissing);
        // The same code as for a silent service; a script that must tell them apart needs the
        // error text.
        EXPECT_EQ(connected.ExitCode(), 3);
        EXPECT_EQ(connected.error,
                  "MIDI out \"Drum In:MIDI In\" is not available ('bevra-bank ports' "
                  "lists the devices)");
    }
    EXPECT_EQ(CountOf(ReadAll(log), Cli::kWaitingForService), 0u);
    std::fclose(log);
}

TEST(DrumSession, ADrumThatAnotherJobHoldsIsSentNothingAndASilentOneEndsAtTheDeadline) {
    Harl::MIDI::CFakeService service({"Drum:MIDI Out"}, {"Drum In:MIDI In"});
    MIDITest::CScopedService scope(service);
    const Cli::PortNames ports = {"Drum:MIDI Out", "Drum In:MIDI In"};
    std::FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    Cli::CConsoleProgress progress(log, false);
    {
        // Plays the part of the other program. The lock is held until the end of this block, which
        // frees the drum for the second half of the test.
        const File::CDrumLock window(ports.output, "Bevra Manager");
        ASSERT_EQ(window.Result(), File::DrumLockResult::kOk);
        Cli::CDrumSession session(progress);
        const Cli::ConnectOutcome connected = session.Connect(ports);
        EXPECT_EQ(connected.result, Cli::ConnectResult::kDrumBusy);
        EXPECT_EQ(connected.ExitCode(), 4);
        File::DrumHolder holder;
        holder.program = "Bevra Manager";
        // The lock was taken in this very process, so the holder named in the message has this
        // process's id.
        holder.pid = wxGetProcessId();
        EXPECT_EQ(connected.error, File::DrumBusyText(ports.output, holder));
        EXPECT_EQ(session.GetEngine(), nullptr);
    }
    // The refusal has to come before the first frame, or the other job's exchange with the drum
    // would be disturbed.
    EXPECT_TRUE(service.GetSent().empty()) << "not a frame of the handshake";

    // With the drum free the handshake goes out; a drum that never answers ends it
    // at the session's own deadline, well before the queries' time-outs of 5 s.
    {
        Cli::ServiceBounds bounds;
        // Shortens the handshake bound alone; the others keep their defaults.
        bounds.handshake = 1s;
        Cli::CDrumSession session(progress, bounds);
        const auto start = std::chrono::steady_clock::now();
        const Cli::ConnectOutcome connected = session.Connect(ports);
        // The limit of 4 s lies between the session's deadline of 1 s and the queries' 5 s, so
        // passing shows which of the two ended the wait.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
        EXPECT_FALSE(service.GetSent().empty()) << "the handshake's first query";
        EXPECT_EQ(connected.result, Cli::ConnectResult::kNoReply);
        EXPECT_EQ(connected.ExitCode(), 3);
        EXPECT_EQ(connected.error, "No reply from drum. Please check MIDI setup.");
    }
    std::fclose(log);
}

} // namespace

// A change to one of these pairs breaks scripts that test the code or read the name. Several
// results share a code, so the name is the finer of the two.
TEST(DrumSession, EachResultHasItsExitCodeAndName) {
    const struct {
        Cli::ConnectResult result;
        int exitCode;
        const char* name;
    } cases[] = {
        // The documented exit codes scripts rely on: 0 done, 1 failed, 3 no reply,
        // 4 the drum in use.
        {Cli::ConnectResult::kAccepted, 0, "accepted"},
        {Cli::ConnectResult::kInterrupted, 1, "interrupted"},
        {Cli::ConnectResult::kRefused, 1, "refused"},
        {Cli::ConnectResult::kNoReply, 3, "no reply"},
        {Cli::ConnectResult::kPortMissing, 3, "port missing"},
        {Cli::ConnectResult::kPortNotOpened, 3, "port not opened"},
        {Cli::ConnectResult::kServiceSilent, 3, "service silent"},
        {Cli::ConnectResult::kDrumBusy, 4, "drum busy"},
        {Cli::ConnectResult::kLockFailed, 1, "lock failed"},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(Cli::ExitCodeOf(each.result), each.exitCode) << each.name;
        // Compares the characters; plain equality of two const char* would compare addresses.
        EXPECT_STREQ(Cli::GetConnectResultName(each.result), each.name);
    }
}
