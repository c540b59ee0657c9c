// bevra-bank against the drum emulator over the JACK server, both as processes:
// the handshake accepted and refused, Get Bank then Send Bank with read-back
// verification into another bank (checked in the emulator's memory), a backup of
// all 8 banks, Ctrl+C during Get Bank, a silent drum, and the ports stored by
// the window's MIDI setup.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <wx/utils.h>

#include "file/drum_lock.h"
#include "manager/bank_slots.h"
#include "tests/cli/tool_json.h"
#include "tests/cli/tool_process.h"
#include "tests/e2e/emulator_process.h"
#include "tests/support/bank_files.h"
#include "tests/support/private_midi_service.h"
#include "tests/support/scratch_folder.h"

namespace {

using namespace BankTest;
using CliTest::ToolResult;

// This text is expected twice for a drum with dump version 2: on the standard error after
// "bevra-bank: ", and as the "status" of the JSON answer. Both have to change together with it.
const char kTooOld[] = "The OS in your drum is too old. Please upgrade.";
// Expected when even the handshake gets no answer. A drum that falls silent later, during a Get,
// gives the shorter "No reply from drum", which those tests spell out themselves.
const char kNoReply[] = "No reply from drum. Please check MIDI setup.";

// The emulator's memory listing: "bank B slot SS ..." -> what follows the slot.
std::map<std::string, std::string> ReadListing(const fs::path& path) {
    std::map<std::string, std::string> slots;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // The search for a space starts behind "slot ", so the spaces within the key are passed
        // over. In "bank 2 slot 07 abc" the word "slot " stands at 7, the search starts at 12 and
        // finds the space at 14: the key is "bank 2 slot 07", the value "abc". A line that ends
        // with the slot number is left out, and of two lines with the same key the later one wins.
        const size_t afterSlot = line.find(' ', line.find("slot ") + 5);
        if (afterSlot != std::string::npos)
            slots[line.substr(0, afterSlot)] = line.substr(afterSlot + 1);
    }
    return slots;
}

// Builds the key that ReadListing cuts out of a line, so the two must agree to the character. The
// slot counts from 0 and is padded to two digits: bank 5, slot 7 gives "bank 5 slot 07".
std::string SlotKey(int bank, int slot) {
    char key[32];
    std::snprintf(key, sizeof key, "bank %d slot %02d", bank, slot);
    return key;
}

// Gives each test its own scratch folder and its own emulator. A test starts the drum first, since
// the port names passed to the tool come from it, then runs bevra-bank either to its end with Run
// or in the background with a CToolProcess. Exit codes expected throughout: 0 for success, 1 for a
// refused drum or a cancelled job, 3 for a missing port or reply, 4 for a drum in use elsewhere.
class BankToolTest : public ::testing::Test {
protected:
    BankToolTest() {
        // Both folders must exist before a tool runs: fs::is_empty in NoWorkFolderLeft throws on a
        // path that is missing, so a tool that created no folder at all would look like an error.
        fs::create_directories(tmp);
        fs::create_directories(runtime);
    }

    // The ASSERT leaves only this function, not the test that called it. A caller that must not go
    // on without a drum has to check for a fatal failure, as the users of StartGetInTheMiddle do.
    void StartDrum(std::vector<std::string> args = {}) {
        args.insert(args.end(), {"--api", "jack"});
        ASSERT_TRUE(drum.Start(args)) << drum.ReadLog();
    }
    // Puts the port options in front of the command. The names are read from the drum at each
    // call. Tests of the stored ports call RunTool without this, because --in and --out would take
    // the place of what is stored.
    std::vector<std::string> WithPorts(const std::vector<std::string>& args) const {
        std::vector<std::string> all = {"--in", drum.GetInputDevice(), "--out",
                                        drum.GetOutputDevice()};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
    // Leads temporary files, the bank history, the program library and the drum lock into the
    // scratch folder, so tests do not see each other's data. XDG_CONFIG_HOME is not in the list,
    // so the test that needs the window's settings file has to put it there and remove it itself.
    std::vector<std::string> Environment() const {
        return {"TMPDIR=" + tmp.string(), "BEVRA_MIDI_API=jack",
                "XDG_DATA_HOME=" + (root / "data").string(), "XDG_RUNTIME_DIR=" + runtime.string()};
    }
    ToolResult Run(const std::vector<std::string>& args) {
        return CliTest::RunTool(WithPorts(args), Environment(), root);
    }
    // TMPDIR points the tool at this folder and nothing else is put there, so whatever is found in
    // it was left by a tool.
    bool NoWorkFolderLeft() const { return fs::is_empty(tmp); }
    // A Get Bank that lost the drum's MIDI in: exit 3, its text, nothing left behind.
    void ExpectGetEndedByLostInput(const ToolResult& result, const fs::path& archive) {
        EXPECT_EQ(result.exitCode, 3);
        EXPECT_NE(result.err.find("bevra-bank: Get Bank failed: MIDI in " + drum.GetInputDevice() +
                                  " went away\n"),
                  std::string::npos)
            << result.err;
        // The archive must be missing altogether: a Get that fails halfway may not leave a file
        // with only part of the bank.
        EXPECT_FALSE(fs::exists(archive));
        EXPECT_TRUE(NoWorkFolderLeft());
    }
    // A slow drum and `get 1 archive` in `tool`, running until 11 % are done:
    // long enough to be stopped in the middle.
    void StartGetInTheMiddle(CliTest::CToolProcess& tool, const fs::path& archive) {
        StartDrum({"--delay", "60"});
        ASSERT_TRUE(tool.Start(WithPorts({"get", "1", archive.string()}), Environment(), root));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The line breaks on both sides make this match a whole progress line. The loop ends at
        // the deadline as well, so the ASSERT below it decides whether the text came or the time
        // ran out.
        while (tool.ReadErr().find("\n11%\n") == std::string::npos &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_NE(tool.ReadErr().find("\n11%\n"), std::string::npos) << tool.ReadErr();
    }

    // The order of these members matters: root is built from scratch, tmp and runtime from root.
    // Destruction goes the other way, so the emulator is gone before the scratch folder that its
    // files may lie in.
    BevraTest::CScratchFolder scratch{"bank_tool_e2e_test"};
    const fs::path root = scratch.Path();
    const fs::path tmp = root / "tmp";
    const fs::path runtime = root / "runtime";
    E2E::CEmulatorProcess drum;
};

TEST_F(BankToolTest, PingPrintsTheVersionsOfAnAcceptedDrum) {
    StartDrum();
    const ToolResult text = Run({"ping"});
    // Checked before the exit code, which means something only if the tool ended by itself.
    ASSERT_TRUE(text.finished);
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("Program dump protocol: version 3\nReady to roll\n"), std::string::npos)
        << text.out;

    const ToolResult json = Run({"ping", "--json"});
    EXPECT_EQ(json.exitCode, 0);
    const nlohmann::json ping = CliTest::ParseJson(json.out);
    ASSERT_TRUE(ping.is_object()) << json.out;
    // Exactly the eight fields compared below, so a field added to the JSON answer has to be added
    // here too.
    EXPECT_EQ(ping.size(), 8u) << json.out;
    EXPECT_EQ(ping["in"], drum.GetInputDevice());
    EXPECT_EQ(ping["out"], drum.GetOutputDevice());
    EXPECT_EQ(ping["reply"], true);
    EXPECT_EQ(ping["accepted"], true);
    EXPECT_EQ(ping["spec_version"], nlohmann::json::array({1, 2}));
    EXPECT_EQ(ping["dump_present"], true);
    EXPECT_EQ(ping["dump_version"], 3);
    EXPECT_EQ(ping["status"], "Ready to roll");
}

TEST_F(BankToolTest, PingRefusesADrumWithAnOldOs) {
    StartDrum({"--dump-version", "2"});
    const ToolResult text = Run({"ping"});
    // A refusal is an answer, hence code 1 and not the 3 of a drum that says nothing. The JSON
    // answer below makes the same difference: "reply" is true while "accepted" is false.
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_NE(text.out.find("Program dump protocol: version 2\n"), std::string::npos);
    EXPECT_EQ(text.out.find("Ready to roll"), std::string::npos);
    EXPECT_NE(text.err.find(std::string("bevra-bank: ") + kTooOld + "\n"), std::string::npos)
        << text.err;

    const ToolResult json = Run({"ping", "--json"});
    EXPECT_EQ(json.exitCode, 1);
    const nlohmann::json ping = CliTest::ParseJson(json.out);
    ASSERT_TRUE(ping.is_object()) << json.out;
    EXPECT_EQ(ping["reply"], true);
    EXPECT_EQ(ping["accepted"], false);
    EXPECT_EQ(ping["dump_version"], 2);
    EXPECT_EQ(ping["status"], kTooOld);
}

TEST_F(BankToolTest, GetThenSendWithVerifyCopiesABankIntoAnother) {
    const fs::path listing = root / "memory.txt";
    StartDrum({"--seed", "7", "--listing", listing.string()});
    const fs::path archive = root / "bank2.vx4_bank";

    // Named without extension, as in the window's save dialog: it gets one.
    const ToolResult get = Run({"get", "2", (root / "bank2").string()});
    ASSERT_EQ(get.exitCode, 0) << get.err;
    // The message names the file without its extension, whether the user typed one or not. The two
    // checks below make sure that only the file with the extension was written.
    EXPECT_EQ(get.out, "Bank 2 saved to file bank2.\n");
    EXPECT_FALSE(fs::exists(root / "bank2"));
    EXPECT_TRUE(fs::exists(archive));
    EXPECT_TRUE(NoWorkFolderLeft());

    const ToolResult send = Run({"send", archive.string(), "5", "--verify"});
    ASSERT_EQ(send.exitCode, 0) << send.err;
    // Comparing with 0 asks for the text at the very start of the output, so nothing may be
    // printed before it. The number of verified programs that follows is left open.
    EXPECT_EQ(send.out.find("File bank2 sent to Bank 5.\nVerified: Bank 5 holds the "), 0u)
        << send.out;
    EXPECT_TRUE(NoWorkFolderLeft());

    // The listing is read after the emulator has ended, when nothing can write to it any more.
    drum.Stop();
    const std::map<std::string, std::string> memory = ReadListing(listing);
    // 8 banks of 50 slots each. A full listing is needed before the comparison, where at() throws
    // on a slot that is not there.
    ASSERT_EQ(memory.size(), 400u);
    int copied = 0;
    for (const std::string& name : EntryNames(archive)) {
        // Entries are named like "Program 010.vx4p": "Program " takes 8 characters, so the three
        // digits from position 8 give slot 10. They count from 0, as the listing does.
        const int slot = std::stoi(name.substr(8, 3));
        SCOPED_TRACE(name);
        EXPECT_EQ(memory.at(SlotKey(5, slot)), memory.at(SlotKey(2, slot)));
        ++copied;
    }
    // Without this the test would also pass on an archive with no entries, as the loop would
    // compare nothing.
    EXPECT_GT(copied, 30);
}

TEST_F(BankToolTest, BackupWritesEveryBankAndReportsAnEmptyOne) {
    // Banks 1 to 8 with three programs each, except bank 4, which is empty.
    const fs::path programs = root / "programs";
    for (int bank = 1; bank <= 8; ++bank) {
        if (bank == 4)
            continue;
        fs::create_directories(programs / ("Bank " + std::to_string(bank)));
        // The first and the last of the 50 slots and one in between, so an archive that drops
        // either end of the bank is noticed.
        for (int slot : {0, 10, 49}) {
            char name[48];
            std::snprintf(name, sizeof name, "Bank %d/Program %03d.vx4p", bank, slot);
            WriteProgram(programs / name, slot, ProgramData(20, static_cast<uint8_t>(bank)));
        }
    }
    StartDrum({"--programs", programs.string()});
    // Neither of the two levels exists yet, so the tool has to create the whole path.
    const fs::path folder = root / "backup" / "today";

    const ToolResult backup = Run({"backup", folder.string()});
    // An empty bank is not a failure: the exit code stays 0 although only 7 of the 8 banks give an
    // archive.
    ASSERT_EQ(backup.exitCode, 0) << backup.err;
    for (int bank = 1; bank <= 8; ++bank) {
        SCOPED_TRACE(bank);
        const fs::path archive = folder / ("Bank " + std::to_string(bank) + ".vx4_bank");
        if (bank == 4) {
            EXPECT_FALSE(fs::exists(archive));
            continue;
        }
        // The entries stand in the order of the folder listing, which is the platform's.
        std::vector<std::string> names = EntryNames(archive);
        // Sorting by name also sorts by slot, since the numbers are padded to three digits.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"Program 000.vx4p", "Program 010.vx4p",
                                                   "Program 049.vx4p"}));
    }
    // One search over three lines also proves their order: the empty bank is reported in its place
    // between its neighbours, and the backup goes on after it.
    EXPECT_NE(backup.out.find("Bank 3 saved to file Bank 3.\nBank 4 is empty: no archive "
                              "written\nBank 5 saved to file Bank 5.\n"),
              std::string::npos)
        << backup.out;
    EXPECT_NE(backup.out.find(": 7 saved, 1 empty, 0 failed.\n"), std::string::npos);
    EXPECT_TRUE(NoWorkFolderLeft());
}

TEST_F(BankToolTest, CtrlCTermOrHangupDuringGetLeavesNoArchiveNoWorkFolderNoClient) {
    // The three signals must all end in the same orderly cancel. SIGTERM and SIGHUP would
    // otherwise end the process on the spot, and its work folder would stay behind.
    const struct {
        const char* name;
        int number;
    } signals[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
    for (const auto& row : signals) {
        SCOPED_TRACE(row.name);
        const fs::path archive = root / "never.vx4_bank";
        CliTest::CToolProcess tool;
        // Without the macro a failure inside the helper would only leave the helper, and the
        // signal would go to a tool that may not be running.
        ASSERT_NO_FATAL_FAILURE(StartGetInTheMiddle(tool, archive));
        // Shows that the check after the signal means something: there was a work folder to
        // remove.
        EXPECT_FALSE(NoWorkFolderLeft()) << "the job has its work folder while it runs";

        tool.Signal(row.number);
        const ToolResult result = tool.Wait(std::chrono::seconds(30));
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find("bevra-bank: Get Bank cancelled\n"), std::string::npos)
            << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(fs::exists(archive));
        EXPECT_TRUE(NoWorkFolderLeft());
        // Closed, not abandoned: the server holds nothing of the tool's, so the
        // next client of any program opens at once.
        EXPECT_EQ(BevraTest::OwnPortCount(), 0);
        // Each pass starts a drum of its own through the same member, so this one has to end
        // first.
        drum.Stop();
    }
}

TEST_F(BankToolTest, TheMidiServiceStoppingDuringGetEndsWithCodeThree) {
    BevraTest::CPrivateMidiService server;
    ASSERT_TRUE(server.Acquire()) << "no free JACK server name of bevra-test-1..4";
    ASSERT_TRUE(server.Start()) << server.LogPath();
    // The drum and the tool use that server.
    const auto used = server.Use();
    const fs::path archive = root / "never.vx4_bank";
    CliTest::CToolProcess tool;
    StartGetInTheMiddle(tool, archive);
    // Asked here instead of leaving the test at once, so that drum.Stop() below still runs when
    // the helper has failed. The drum belongs to the fixture and would otherwise outlive the
    // server, which is a local of this test.
    if (!HasFatalFailure()) {
        // With the server gone the tool loses its MIDI in just as when the drum is unplugged, so
        // the same text and code are expected.
        ASSERT_TRUE(server.Stop());
        const ToolResult result = tool.Wait(std::chrono::seconds(30));
        EXPECT_TRUE(result.finished);
        ExpectGetEndedByLostInput(result, archive);
    }
    drum.Stop();
}

TEST_F(BankToolTest, ASecondCtrlCStopsAtOnceWithoutWaitingForTheDrum) {
    // No program dump answer at all: one Ctrl+C would wait for the time-out and end
    // with "No reply from drum"; a second one ends the job as cancelled.
    StartDrum({"--silent-after", "0"});
    const fs::path archive = root / "never.vx4_bank";
    CliTest::CToolProcess tool;
    ASSERT_TRUE(tool.Start(WithPorts({"get", "1", archive.string()}), Environment(), root));
    // Waits up to 60 seconds for a text on the tool's standard error. The last search is made
    // after the loop, so a text that arrives right at the deadline still counts.
    const auto waitFor = [&tool](const std::string& text) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (tool.ReadErr().find(text) == std::string::npos &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return tool.ReadErr().find(text) != std::string::npos;
    };
    // The first progress line shows that the job is running. An interrupt sent earlier would meet
    // the tool while it is still starting.
    ASSERT_TRUE(waitFor("\n0%\n")) << tool.ReadErr();
    tool.Interrupt();
    // The second Ctrl+C must wait until the tool has reacted to the first. Signals of one kind are
    // not queued, so two sent in a row could arrive as one.
    ASSERT_TRUE(waitFor("Ctrl+C again stops at once\n")) << tool.ReadErr();
    tool.Interrupt();
    const ToolResult result = tool.Wait(std::chrono::seconds(20));
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("bevra-bank: Get Bank cancelled\n"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(archive));
    EXPECT_TRUE(NoWorkFolderLeft());
}

TEST_F(BankToolTest, ASilentDrumEndsWithCodeThreeAfterTheTimeOut) {
    // Here the handshake is not answered either, in contrast to --silent-after, which holds back
    // program dumps only. That is why the longer text with the hint at the MIDI setup is expected.
    StartDrum({"--silent"});
    // The handshake's time-out is 5 s; the deadline only guards against a hang.
    const ToolResult ping =
        CliTest::RunTool(WithPorts({"ping"}), Environment(), root, std::chrono::seconds(9));
    // The 9 seconds leave 4 beyond the handshake's time-out. A tool that tried the handshake twice
    // would need 10 and fail here.
    ASSERT_TRUE(ping.finished) << "no exit within the time-out";
    EXPECT_EQ(ping.exitCode, 3);
    EXPECT_NE(ping.err.find(std::string("bevra-bank: ") + kNoReply + "\n"), std::string::npos)
        << ping.err;
}

TEST_F(BankToolTest, ADrumThatFallsSilentDuringGetEndsWithCodeThree) {
    // The handshake is control protocol; only program dump frames are counted.
    StartDrum({"--silent-after", "5"});
    const fs::path archive = root / "half.vx4_bank";
    const ToolResult get = CliTest::RunTool(WithPorts({"get", "1", archive.string()}),
                                            Environment(), root, std::chrono::seconds(30));
    ASSERT_TRUE(get.finished);
    EXPECT_EQ(get.exitCode, 3);
    EXPECT_NE(get.err.find("bevra-bank: Get Bank failed: No reply from drum\n"), std::string::npos)
        << get.err;
    EXPECT_FALSE(fs::exists(archive));
    EXPECT_TRUE(NoWorkFolderLeft());
}

TEST_F(BankToolTest, BackupGoesOnAfterAFailedBankAndNamesEachFailure) {
    // Bank 1's 50 programs are answered (with room for requests a busy machine
    // sends twice), then the drum falls silent for programs (the handshake is
    // still answered): every later bank runs into the time-out.
    StartDrum({"--silent-after", "60"});
    const fs::path folder = root / "backup";
    const ToolResult backup = CliTest::RunTool(WithPorts({"backup", folder.string()}),
                                               Environment(), root, std::chrono::seconds(120));
    ASSERT_TRUE(backup.finished);
    // One failed bank is enough for code 3, even though bank 1 was saved and its archive is kept.
    EXPECT_EQ(backup.exitCode, 3);
    EXPECT_NE(backup.out.find("Bank 1 saved to file Bank 1.\n"), std::string::npos) << backup.out;
    EXPECT_NE(backup.out.find(": 1 saved, 0 empty, 7 failed.\n"), std::string::npos) << backup.out;
    for (int bank = 2; bank <= 8; ++bank) {
        SCOPED_TRACE(bank);
        const std::string number = std::to_string(bank);
        EXPECT_NE(backup.err.find("Getting bank " + number + "...\n"), std::string::npos)
            << backup.err;
        EXPECT_NE(backup.err.find("bevra-bank: Bank " + number + ": No reply from drum\n"),
                  std::string::npos)
            << backup.err;
        EXPECT_FALSE(fs::exists(folder / ("Bank " + number + ".vx4_bank")));
    }
    EXPECT_TRUE(fs::exists(folder / "Bank 1.vx4_bank"));
    EXPECT_TRUE(NoWorkFolderLeft());
}

TEST_F(BankToolTest, ADrumUnpluggedDuringGetEndsWithItsOwnTextAndCodeThree) {
    const fs::path archive = root / "never.vx4_bank";
    CliTest::CToolProcess tool;
    // The tool must be in the middle of the Get before the drum goes. If the drum were missing
    // from the start, the tool would report a port that is not available instead.
    ASSERT_NO_FATAL_FAILURE(StartGetInTheMiddle(tool, archive));

    drum.Stop();
    const ToolResult result = tool.Wait(std::chrono::seconds(30));
    ASSERT_TRUE(result.finished);
    ExpectGetEndedByLostInput(result, archive);
}

TEST_F(BankToolTest, PingWaitsForTheDrumsPortsToAppear) {
    StartDrum();
    // The drum is started and stopped only so that its port names are known: WithPorts needs them
    // while no such ports exist.
    drum.Stop();
    // Without --wait a missing drum is reported at once.
    const ToolResult now = Run({"ping"});
    ASSERT_TRUE(now.finished);
    EXPECT_EQ(now.exitCode, 3);
    EXPECT_NE(now.err.find("is not available"), std::string::npos) << now.err;

    CliTest::CToolProcess tool;
    ASSERT_TRUE(tool.Start(WithPorts({"ping", "--wait", "60"}), Environment(), root));
    // The drum is switched on while the tool waits (or before it looks: the
    // outcome is the same).
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // Restart is called directly and not through StartDrum, so the JACK option that StartDrum adds
    // has to be given here.
    ASSERT_TRUE(drum.Restart({"--api", "jack"})) << drum.ReadLog();
    const ToolResult result = tool.Wait(std::chrono::seconds(60));
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("Ready to roll"), std::string::npos) << result.out;
}

TEST_F(BankToolTest, UsesThePortsStoredByTheWindowsMidiSetup) {
    StartDrum();
    // The window's settings file, as its MIDI setup writes it.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(config, nullptr);
    // A settings file from an earlier run would provide ports and spoil the check for the case
    // where none are stored.
    fs::remove(fs::path(config) / "Bevra Manager.conf");
    const ToolResult unset = CliTest::RunTool({"ping"}, Environment(), root);
    EXPECT_EQ(unset.exitCode, 3);
    // The whole standard error is compared, so no second message, such as one about MIDI out, may
    // follow.
    EXPECT_EQ(unset.err, "bevra-bank: No MIDI in is stored: choose one in MIDI > Setup... of "
                         "Bevra Manager, or give --in NAME\n");
    EXPECT_FALSE(fs::exists(fs::path(config) / "Bevra Manager.conf")) << "the tool only reads";

    fs::create_directories(config);
    // The stream is a temporary: it is closed, and the file written out, at the end of this
    // statement and before the tool reads it.
    std::ofstream(fs::path(config) / "Bevra Manager.conf")
        << "[MIDI/In]\nName=" << drum.GetInputDevice()
        << "\nBufferCnt=8\nBufferSize=2048\n[MIDI/Out]\nName=" << drum.GetOutputDevice() << "\n";

    const ToolResult ping = CliTest::RunTool({"ping"}, Environment(), root);
    EXPECT_EQ(ping.exitCode, 0) << ping.err;

    const ToolResult ports = CliTest::RunTool({"ports", "--json"}, Environment(), root);
    EXPECT_EQ(ports.exitCode, 0);
    const nlohmann::json listed = CliTest::ParseJson(ports.out);
    ASSERT_TRUE(listed.is_object()) << ports.out;
    // The complete entry expected for a port. "chosen" is false throughout because no --in or
    // --out is given; "stored" is true only for the names in the settings file.
    const auto port = [](const std::string& name, bool stored) {
        return nlohmann::json{{"name", name}, {"stored", stored}, {"chosen", false}};
    };
    // Looks for the entry anywhere in the list, as the server may have other ports and their order
    // is not fixed. The entry itself must match in full.
    const auto lists = [&listed](const char* key, const nlohmann::json& wanted) {
        const nlohmann::json& all = listed[key];
        return all.is_array() && std::find(all.begin(), all.end(), wanted) != all.end();
    };
    EXPECT_TRUE(lists("inputs", port("<Disabled>", false))) << ports.out;
    EXPECT_TRUE(lists("inputs", port(drum.GetInputDevice(), true))) << ports.out;
    EXPECT_TRUE(lists("outputs", port(drum.GetOutputDevice(), true))) << ports.out;
    EXPECT_EQ(listed["stored"],
              (nlohmann::json{{"in", drum.GetInputDevice()}, {"out", drum.GetOutputDevice()}}));

    // A name given with --in goes before the stored one, which does exist. So the error must be
    // about the given name, although falling back on the stored one would have worked.
    const ToolResult missing =
        CliTest::RunTool({"--in", "No Such Drum", "ping"}, Environment(), root);
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_NE(missing.err.find("bevra-bank: MIDI in \"No Such Drum\" is not available"),
              std::string::npos)
        << missing.err;
    // The settings folder is not part of the scratch folder, so the file would stay and be found
    // by later tests.
    fs::remove(fs::path(config) / "Bevra Manager.conf");
}

TEST_F(BankToolTest, AGetWhoseCopyCannotBeKeptSucceedsWithAWarning) {
    StartDrum({"--seed", "7"});
    // A file where the history folder should be.
    fs::create_directories(root / "data" / "bevra-manager");
    // A plain file of that name makes it impossible to create the folder. The folder above it had
    // to be made first, since opening a stream does not create folders.
    std::ofstream(root / "data" / "bevra-manager" / "history") << "in the way";
    const std::string warning =
        "No copy of Bank 2 was kept in the bank history: Unable to create the history folder";
    const ToolResult get = Run({"get", "2", (root / "bank2.vx4_bank").string()});
    EXPECT_EQ(get.exitCode, 0) << get.err;
    // The warning is part of the one result line on the standard output, where a full stop is
    // added, and stands on the standard error as well. The Get itself counts as done.
    EXPECT_EQ(get.out, "Bank 2 saved to file bank2. " + warning + ".\n");
    EXPECT_NE(get.err.find("bevra-bank: " + warning + "\n"), std::string::npos) << get.err;
    EXPECT_TRUE(fs::exists(root / "bank2.vx4_bank"));
}

TEST_F(BankToolTest, AGetWhoseLibraryCannotBeOpenedSucceedsWithOneWarning) {
    StartDrum({"--seed", "7"});
    // A folder where the library's file should be.
    fs::create_directories(root / "data" / "bevra-manager" / "library.sqlite");
    const std::string warning = "Warning: the program library was not updated: ";
    const ToolResult get = Run({"get", "2", (root / "bank2.vx4_bank").string()});
    EXPECT_EQ(get.exitCode, 0) << get.err;
    // Unlike a history copy that could not be kept, a library that cannot be opened leaves the
    // result line as it is and shows up on the standard error only.
    EXPECT_EQ(get.out, "Bank 2 saved to file bank2.\n");
    const size_t first = get.err.find(warning);
    ASSERT_NE(first, std::string::npos) << get.err;
    // The second search starts one character after the first hit, so it finds only a repeated
    // warning.
    EXPECT_EQ(get.err.find(warning, first + 1), std::string::npos) << get.err;
    EXPECT_TRUE(fs::exists(root / "bank2.vx4_bank"));
}

TEST_F(BankToolTest, AGetFillsTheProgramLibrary) {
    StartDrum({"--seed", "7"});
    const ToolResult get = Run({"get", "2", (root / "bank2.vx4_bank").string()});
    ASSERT_EQ(get.exitCode, 0) << get.err;
    EXPECT_EQ(get.err.find("Warning"), std::string::npos) << get.err;
    CBankSlots bank;
    wxString error;
    ASSERT_TRUE(ReadBankSlots(W(root / "bank2.vx4_bank"), bank, error)) << error;
    // Without a program in the bank the loop below would end without having asked the library
    // anything.
    ASSERT_GT(bank.Count(), 0);
    for (int32_t slot = 0; slot < CBankSlots::kSlots; ++slot) {
        if (!bank.At(slot))
            continue;
        const ToolResult where = Run({"library", "where", bank.At(slot)->Fingerprint()});
        SCOPED_TRACE(slot);
        ASSERT_EQ(where.exitCode, 0) << where.err;
        // The program's fingerprint must lead back both to the archive just written and to its
        // place on the drum. The slot is shown counting from 1, so slot 0 here is "Bank 2 slot 1".
        // The first program found is enough, hence the break.
        EXPECT_NE(where.out.find("bank2.vx4_bank"), std::string::npos) << where.out;
        EXPECT_NE(where.out.find(wxString::Format("Bank 2 slot %d", slot + 1).ToStdString()),
                  std::string::npos)
            << where.out;
        break;
    }
}

TEST_F(BankToolTest, SendKeepsTheBankAsItWasAndRestoreBringsItBack) {
    // The memory of seed 7, as it is before anything is sent.
    const fs::path original = root / "original.txt";
    StartDrum({"--seed", "7", "--listing", original.string()});
    // This first drum runs only to leave its listing. The second one starts from the same seed and
    // thus with the same memory, which makes the first listing the measure for the comparison at
    // the end.
    drum.Stop();
    const fs::path listing = root / "memory.txt";
    StartDrum({"--seed", "7", "--listing", listing.string()});

    // New programs for the slots of bank 4 that hold one.
    const fs::path before = root / "before.vx4_bank";
    ASSERT_EQ(Run({"get", "4", before.string()}).exitCode, 0);
    std::vector<int32_t> slots;
    // Only slots that hold a program get a new one. The copy made before the Send then has a
    // program for each slot that is overwritten, and a restore can put all of them back.
    for (const std::string& name : EntryNames(before))
        slots.push_back(std::stoi(name.substr(8, 3)));
    const fs::path archive = root / "new.vx4_bank";
    MakeBank(root, archive, slots);

    const ToolResult send = Run({"send", archive.string(), "4"});
    ASSERT_EQ(send.exitCode, 0) << send.err;
    EXPECT_EQ(send.out, "File new sent to Bank 4.\n");

    const ToolResult history = Run({"history", "--json"});
    ASSERT_EQ(history.exitCode, 0) << history.err;
    const nlohmann::json listed = CliTest::ParseJson(history.out);
    ASSERT_TRUE(listed.is_object()) << history.out;
    const nlohmann::json& entries = listed["entries"];
    // Two entries: the Get above made number 1, the copy before the Send number 2. The numbers go
    // on with each copy, so another Get or Send placed before this line changes the ids used
    // below.
    ASSERT_TRUE(entries.is_array() && entries.size() == 2u) << history.out;
    // Newest first: the copy before the Send, then the Get's.
    const nlohmann::json& kept = entries[0];
    EXPECT_EQ(kept["id"], 2);
    EXPECT_EQ(kept["bank"], 4);
    EXPECT_EQ(kept["kind"], "before Send");
    EXPECT_EQ(kept["programs"], slots.size());
    EXPECT_EQ(kept["source"], archive.string());
    EXPECT_EQ(kept["damaged"], false);
    EXPECT_TRUE(kept["time"].is_string() && kept["time"].get<std::string>().size() == 19u)
        << kept["time"];
    EXPECT_TRUE(kept["file"].is_string() && fs::exists(fs::path(kept["file"].get<std::string>())))
        << kept["file"];
    // Each copy names the drum it came from.
    EXPECT_EQ(kept["drum"],
              (nlohmann::json{{"in", drum.GetInputDevice()}, {"out", drum.GetOutputDevice()}}));
    EXPECT_EQ(entries[1]["id"], 1) << "get records too";
    EXPECT_EQ(entries[1]["kind"], "Get");

    const ToolResult restore = Run({"restore", "2"});
    ASSERT_EQ(restore.exitCode, 0) << restore.err;
    // The time that follows differs from run to run, so only the start of the line is compared.
    EXPECT_EQ(restore.out.find("Bank 4 restored as it was at "), 0u) << restore.out;
    EXPECT_TRUE(NoWorkFolderLeft());

    // --no-history sends without a copy: the history keeps its three entries.
    ASSERT_EQ(Run({"send", archive.string(), "4", "--no-history"}).exitCode, 0);
    const ToolResult after = Run({"history"});
    // The first restore overwrote the bank too and kept a copy of its own, number 3. A number 4
    // would mean that the send with --no-history had made one after all.
    EXPECT_NE(after.out.find("\n    3  "), std::string::npos) << after.out;
    EXPECT_EQ(after.out.find("\n    4  "), std::string::npos) << after.out;
    // Entry 2 once more: the bank as it was before the first send.
    ASSERT_EQ(Run({"restore", "2"}).exitCode, 0);

    drum.Stop();
    // Bank 4 again as seed 7 made it, slot for slot; the other banks untouched.
    EXPECT_EQ(ReadListing(listing), ReadListing(original));
}

// The slots of the programs the emulator received, from its log of frames.
// The slots of the programs the drum received, in order; a program sent again
// at once (a resend, which a busy machine may cause) counts once.
std::vector<int> SlotsWritten(const E2E::CEmulatorProcess& drum) {
    // Works on the text of the logged lines, by fixed position: a line counts if it has "08" at
    // 18, and its slot is the two hex digits at 24, so "31" gives slot 49. Shorter lines are
    // skipped first, which keeps both substr calls within the line.
    std::vector<int> slots;
    std::string last;
    for (const std::string& frame : drum.Frames("recv ")) {
        if (frame.size() <= 26 || frame.substr(18, 2) != "08" || frame == last)
            continue;
        // Only counted frames are remembered, so a resend is recognised even with other frames
        // logged in between. The whole line is compared: the same slot written again with
        // different data counts twice.
        last = frame;
        slots.push_back(std::stoi(frame.substr(24, 2), nullptr, 16));
    }
    return slots;
}

TEST_F(BankToolTest, DryRunShowsWhatASendChangesAndTheSendSkipsWhatTheDrumHolds) {
    StartDrum({"--seed", "7"});
    const fs::path before = root / "before.vx4_bank";
    ASSERT_EQ(Run({"get", "4", before.string()}).exitCode, 0);
    CBankSlots slots;
    wxString error;
    ASSERT_TRUE(ReadBankSlots(W(before), slots, error)) << error;
    int changed = -1;
    int added = -1;
    // Finds the first slot with a program and the first one without. The test needs one of each:
    // one to change and one to add.
    for (int slot = 0; slot < 50; ++slot) {
        if (slots.At(slot) && changed < 0)
            changed = slot;
        if (!slots.At(slot) && added < 0)
            added = slot;
    }
    ASSERT_GE(changed, 0);
    ASSERT_GE(added, 0);
    // A copy, so changing its data leaves the slot itself alone until Set stores it. The same
    // changed program is then put into both slots.
    SlotProgram program = *slots.At(changed);
    program.data = ProgramData(14, 99);
    slots.Set(changed, program);
    slots.Set(added, program);
    const fs::path mixed = root / "mixed.vx4_bank";
    ASSERT_TRUE(WriteBankSlots(slots, W(mixed), error)) << error;
    // Counted after the addition. If bank 4 held 40 programs, this is 41, of which 39 are the same
    // as on the drum, one is changed and one is new.
    const int programs = slots.Count();

    const ToolResult preview = Run({"send", mixed.string(), "4", "--dry-run", "--json"});
    ASSERT_EQ(preview.exitCode, 0) << preview.err;
    const nlohmann::json dryRun = CliTest::ParseJson(preview.out);
    ASSERT_TRUE(dryRun.is_object()) << preview.out;
    EXPECT_EQ(dryRun["file"], mixed.string());
    EXPECT_EQ(dryRun["bank"], 4);
    EXPECT_EQ(dryRun["summary"],
              (nlohmann::json{{"change", 1}, {"same", programs - 2}, {"new", 1}, {"keep", 0}}));
    // The JSON lists number the slots from 1, hence the + 1; slots and SlotsWritten count from 0.
    EXPECT_EQ(dryRun["change"], nlohmann::json::array({changed + 1}));
    EXPECT_EQ(dryRun["new"], nlohmann::json::array({added + 1}));
    EXPECT_EQ(dryRun["same"].size(), static_cast<size_t>(programs - 2));
    EXPECT_EQ(dryRun["keep"], nlohmann::json::array());
    EXPECT_EQ(dryRun["writes"], true);
    // The drum has already served a Get at this point, which shows that requests for programs are
    // not counted as writes.
    EXPECT_TRUE(SlotsWritten(drum).empty()) << "a dry run writes nothing";

    const ToolResult send = Run({"send", mixed.string(), "4"});
    ASSERT_EQ(send.exitCode, 0) << send.err;
    EXPECT_EQ(send.out, "File mixed sent to Bank 4. " + std::to_string(programs - 2) + " of the " +
                            std::to_string(programs) +
                            " programs were on the drum already and were not sent again.\n");
    // The job's one final line is on the standard output only.
    EXPECT_EQ(send.err.find("sent to Bank 4"), std::string::npos) << send.err;
    // Just the two slots that differ, in this order, and each of them once.
    EXPECT_EQ(SlotsWritten(drum), (std::vector<int>{changed, added}));

    // Now the drum holds them all: nothing is written, and a dry run says so.
    const ToolResult again = Run({"send", mixed.string(), "4"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, "Bank 4 already holds every program of the file: nothing was written.\n");
    EXPECT_EQ(again.err.find("sent to Bank 4"), std::string::npos) << again.err;
    EXPECT_EQ(again.err.find("nothing was written"), std::string::npos) << again.err;
    // The drum's log goes back to its start, so the two writes of the first send are still in it.
    // Still 2 means that the second send added none.
    EXPECT_EQ(SlotsWritten(drum).size(), 2u);
    const ToolResult nothing = Run({"send", mixed.string(), "4", "--dry-run"});
    EXPECT_NE(nothing.out.find("Nothing would be written"), std::string::npos) << nothing.out;

    const ToolResult diff = Run({"diff", "--json", before.string(), "drum:4"});
    ASSERT_EQ(diff.exitCode, 0) << diff.err;
    const nlohmann::json compared = CliTest::ParseJson(diff.out);
    ASSERT_TRUE(compared.is_object()) << diff.out;
    EXPECT_EQ(compared["slots"].size(), 50u);
    const nlohmann::json& summary = compared["summary"];
    // The left side is the bank as first saved, with one program fewer than the file sent. Of its
    // 40 programs in the example 39 are unchanged and one is different; the added one exists only
    // on the right, on the drum.
    EXPECT_EQ(summary["same"], programs - 2);
    EXPECT_EQ(summary["different"], 1);
    EXPECT_EQ(summary["left only"], 0);
    EXPECT_EQ(summary["right only"], 1);
    // The slots form an array of all 50, so the index counts from 0 and needs no + 1.
    EXPECT_EQ(compared["slots"][changed]["state"], "different");
    EXPECT_EQ(compared["slots"][added]["state"], "right only");
    EXPECT_TRUE(NoWorkFolderLeft());
}

TEST_F(BankToolTest, TwoToolsOnOneDrumNeverInterleave) {
    // The delay keeps the first tool busy long enough for the second to find the drum still in
    // use.
    StartDrum({"--delay", "20"});
    const fs::path archive = root / "new.vx4_bank";
    MakeBank(root, archive, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    CliTest::CToolProcess first;
    ASSERT_TRUE(first.Start(WithPorts({"send", archive.string(), "6"}), Environment(), root));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (first.ReadErr().find("Keeping a copy") == std::string::npos &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // From this text on the first tool is at work on the bank, so it holds the drum. Started any
    // earlier, the second tool could get there first and the roles would be swapped.
    ASSERT_NE(first.ReadErr().find("Keeping a copy"), std::string::npos) << first.ReadErr();

    // Refused at once, with who holds the drum and a code of its own.
    const ToolResult second = Run({"send", archive.string(), "6"});
    EXPECT_EQ(second.exitCode, 4) << second.err;
    EXPECT_NE(second.err.find("bevra-bank: Bank jobs on "), std::string::npos) << second.err;
    EXPECT_NE(second.err.find(" are running in bevra-bank (process "), std::string::npos)
        << second.err;
    EXPECT_NE(second.err.find("); try again when it ends\n"), std::string::npos) << second.err;
    EXPECT_EQ(second.out, "");

    // With --wait it runs once the first has ended.
    const ToolResult waited = Run({"send", archive.string(), "6", "--wait", "120"});
    const ToolResult firstEnd = first.Wait(std::chrono::seconds(60));
    ASSERT_TRUE(firstEnd.finished);
    EXPECT_EQ(firstEnd.exitCode, 0) << firstEnd.err;
    EXPECT_EQ(firstEnd.out, "File new sent to Bank 6.\n");
    EXPECT_EQ(waited.exitCode, 0) << waited.err;
    // The first has put every program there already.
    EXPECT_EQ(waited.out, "Bank 6 already holds every program of the file: nothing was written.\n");
}

TEST_F(BankToolTest, ADrumThatTheWindowUsesIsRefused) {
    StartDrum();
    // The lock below is taken by the test process itself, which plays the part of the window. It
    // must use the same runtime folder that Environment() gives the tool, or the tool would not
    // see the lock.
    wxSetEnv("XDG_RUNTIME_DIR", runtime.string());
    const File::CDrumLock window(drum.GetOutputDevice(), "Bevra Manager");
    // The lock has to be held before the tool starts, and it stays held until the end of the test,
    // when the object is destroyed. The process number expected in the message is that of the
    // test.
    ASSERT_EQ(window.Result(), File::DrumLockResult::kOk);
    const ToolResult get = Run({"get", "1", (root / "bank.vx4_bank").string()});
    EXPECT_EQ(get.exitCode, 4) << get.err;
    EXPECT_NE(get.err.find(wxString::Format("bevra-bank: Bank jobs on %s are running in Bevra "
                                            "Manager (process %lu); try again when it ends\n",
                                            drum.GetOutputDevice(), wxGetProcessId())
                               .ToStdString()),
              std::string::npos)
        << get.err;
    EXPECT_EQ(get.out, "");
    EXPECT_FALSE(fs::exists(root / "bank.vx4_bank"));
    // Refused before the handshake: the drum's log has no frame from the tool.
    EXPECT_TRUE(drum.Frames("recv ").empty()) << drum.ReadLog();
}

} // namespace
