// bevra-bank's offline subcommands as a process: verify and inspect check a bank
// archive with Send Bank's own checks and texts, without MIDI, and leave no work
// folder behind.
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "manager/bank_slots.h"
#include "tests/cli/tool_json.h"
#include "tests/cli/tool_process.h"
#include "tests/support/bank_files.h"
#include "tests/support/scratch_folder.h"

namespace {

using namespace BankTest;

// Runs the tool against files the test has just written and compares what comes back. A test lays
// out program files or a ready archive in its own scratch folder, calls Run, then checks exit
// code, standard output and standard error. The archive tests also expect tmp to be empty
// afterwards, which shows that the work folder of the run is gone. Nothing is shared between
// tests, because gtest builds a new fixture for each.
class BankToolOfflineTest : public ::testing::Test {
protected:
    // The folder has to exist before the first run: TMPDIR names it, and fs::is_empty throws on a
    // path that is not there.
    BankToolOfflineTest() { fs::create_directories(tmp); }

    // TMPDIR sends the tool's temporary files to tmp, where the emptiness checks can see a
    // leftover. With the system's own temporary folder a leftover would go unnoticed.
    CliTest::ToolResult Run(const std::vector<std::string>& args) {
        return CliTest::RunTool(args, {"TMPDIR=" + tmp.string()}, root);
    }
    // Must stay the first member. Members are initialised in the order of declaration, and root,
    // tmp and archive are derived from it in turn; it is also destroyed last.
    BevraTest::CScratchFolder scratch{"bank_tool_offline_test"};
    const fs::path root = scratch.Path();
    const fs::path tmp = root / "tmp";
    const fs::path archive = root / "bank.vx4_bank";
};

// The broken archives come from a shared table, and each is written to the same path in its turn.
// The expected text is worked out from the table entry and the archive's path.
TEST_F(BankToolOfflineTest, VerifyRefusesEachBrokenArchiveWithSendBanksText) {
    for (const BrokenArchive& broken : BrokenArchives()) {
        SCOPED_TRACE(broken.description);
        MakeBroken(broken, root, archive);

        const CliTest::ToolResult result = Run({"verify", archive.string()});
        // An exit code means nothing for a process that did not finish, so this one ends the test,
        // while the checks below let the remaining entries run.
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, ToolRefusalFor(broken, archive));
        EXPECT_EQ(result.out, "");
        // Checked inside the loop, so that a leftover is reported under the description of the
        // archive that caused it.
        EXPECT_TRUE(fs::is_empty(tmp)) << "a work folder was left behind";
    }
}

// Indices 0 and 49 are the two ends of the 50 slots, so an off-by-one in the range check would
// refuse this archive.
TEST_F(BankToolOfflineTest, VerifyAcceptsAGoodArchive) {
    MakeBank(root, archive, {0, 17, 49});
    const CliTest::ToolResult result = Run({"verify", archive.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, archive.string() + ": Send Bank would accept it (3 programs).\n");

    const CliTest::ToolResult json = Run({"verify", "--json", archive.string()});
    EXPECT_EQ(json.exitCode, 0);
    // The whole line is compared as text, which also pins the order of the keys, the lack of
    // spaces and the final newline. Error is null and warnings an empty list; neither key is
    // dropped.
    EXPECT_EQ(json.out,
              "{\"file\":\"" + archive.string() +
                  "\",\"accepted\":true,\"error\":null,\"warnings\":[],\"programs\":3}\n");
    EXPECT_TRUE(fs::is_empty(tmp));
}

// Both programs ask for index 4, which the message gives as destination 5, counting from 1. The
// refused bank still reports its 2 programs, and the line breaks of the message appear escaped in
// the JSON.
TEST_F(BankToolOfflineTest, VerifyJsonCarriesTheRefusal) {
    MakeBank(root, archive, {4, 4});
    const CliTest::ToolResult result = Run({"verify", "--json", archive.string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "{\"file\":\"" + archive.string() +
                              "\",\"accepted\":false,\"error\":\"There was a problem with the "
                              "bank archive:\\n\\nSeveral programs want program destination "
                              "5\",\"warnings\":[],\"programs\":2}\n");
}

// Two sound programs and one damaged one go into the same archive, to show that the damage stops
// neither the listing nor the rows of the others.
TEST_F(BankToolOfflineTest, InspectListsSlotSizeAttributeAndChecksumOfEveryFile) {
    const fs::path folder = root / "bank";
    fs::create_directories(folder);
    WriteProgram(folder / "Program 000.vx4p", 0, ProgramData(14, 1), 0x12);
    WriteProgram(folder / "Program 049.vx4p", 49, ProgramData(245, 2), 0x7F);
    WriteProgram(folder / "Program 003.vx4p", 3, ProgramData(7, 3), 0x00);
    std::string bytes = ReadBytes(folder / "Program 003.vx4p");
    // Flips one bit after the file was written, so the checksum stored with it no longer fits. The
    // archive is zipped afterwards, so the zip itself is sound and the fault lies in the program
    // file.
    bytes[30] ^= 0x01;
    WriteBytes(folder / "Program 003.vx4p", bytes);
    ASSERT_TRUE(ZipFolder(folder, archive));

    const CliTest::ToolResult json = Run({"inspect", "--json", archive.string()});
    // The code reports the verdict on the bank, not whether the listing worked: a full list still
    // ends in 1 when the bank is refused.
    EXPECT_EQ(json.exitCode, 1);
    const nlohmann::json report = CliTest::ParseJson(json.out);
    // Looking up a key in something other than an object throws, so the test stops here and shows
    // the raw output.
    ASSERT_TRUE(report.is_object()) << json.out;
    EXPECT_EQ(report["file"], archive.string());
    EXPECT_EQ(report["accepted"], false);
    ASSERT_TRUE(report["error"].is_string()) << json.out;
    // rfind with start 0 can match at the very beginning and nowhere else, so this tests a prefix.
    // The rest of the message is left open.
    EXPECT_EQ(report["error"].get<std::string>().rfind("Unable to open file ", 0), 0u) << json.out;
    EXPECT_EQ(report["warnings"], nlohmann::json::array());
    // Send Bank refuses the damaged file; every file is still listed.
    const nlohmann::json null;
    // A default-built json value is null, which is what the damaged file shows for the fields that
    // cannot be relied on. In the sound rows slot is slot_index plus 1 (49 gives 50) and the
    // attribute is decimal (0x12 gives 18, 0x7F gives 127).
    const nlohmann::json rows[] = {
        {{"file", "Program 000.vx4p"},
         {"slot", 1},
         {"slot_index", 0},
         {"size", 14},
         {"attribute", 18},
         {"checksum", "ok"}},
        {{"file", "Program 049.vx4p"},
         {"slot", 50},
         {"slot_index", 49},
         {"size", 245},
         {"attribute", 127},
         {"checksum", "ok"}},
        {{"file", "Program 003.vx4p"},
         {"slot", null},
         {"slot_index", null},
         {"size", null},
         {"attribute", null},
         {"checksum", "Checksum error (File seems broken)"}},
    };
    const nlohmann::json& programs = report["programs"];
    ASSERT_TRUE(programs.is_array()) << json.out;
    // Three entries in all, and three different rows each found among them, leave no room for an
    // extra or repeated one. The order is not checked here.
    EXPECT_EQ(programs.size(), 3u);
    for (const nlohmann::json& row : rows)
        EXPECT_NE(std::find(programs.begin(), programs.end(), row), programs.end())
            << row << "\nin\n"
            << json.out;

    const CliTest::ToolResult text = Run({"inspect", archive.string()});
    EXPECT_EQ(text.exitCode, 1);
    // The table for people shows the slot counted from 1 and the attribute in hex, where the JSON
    // has 127.
    EXPECT_NE(text.out.find("Program 049.vx4p               50   245      0x7F  ok\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.err.find("bevra-bank: Unable to open file "), std::string::npos);
    EXPECT_TRUE(fs::is_empty(tmp));
}

// The slots are chosen so that sorting by name, or keeping the order of writing, would give a, b,
// c, while sorting by slot gives b (2), c (11), a (30).
TEST_F(BankToolOfflineTest, InspectListsBySlotAndWarnsOfProgramsTooLargeToSend) {
    const fs::path folder = root / "bank";
    fs::create_directories(folder);
    WriteProgram(folder / "a.vx4p", 30, ProgramData(14, 1));
    WriteProgram(folder / "b.vx4p", 2, ProgramData(250, 2));
    WriteProgram(folder / "c.vx4p", 11, ProgramData(14, 3));
    ASSERT_TRUE(ZipFolder(folder, archive));
    // The program at index 2 is named as Program 3. Its 250 bytes are 5 over the limit of 245.
    const std::string warning = "Program 3 is 250 bytes: Send Bank cannot send programs over 245 "
                                "bytes";
    const std::string refusal = std::string(kProblem) +
                                "b.vx4p in bank.vx4_bank is too large to send (250 bytes, max "
                                "is 245)";
    // The warning comes first and the refusal last, each on a line of its own with the tool's name
    // in front.
    const std::string err = "bevra-bank: " + warning + "\nbevra-bank: " + refusal + "\n";

    const CliTest::ToolResult text = Run({"inspect", archive.string()});
    EXPECT_EQ(text.exitCode, 1);
    const size_t b = text.out.find("b.vx4p");
    const size_t c = text.out.find("c.vx4p");
    const size_t a = text.out.find("a.vx4p");
    // Just a needs this check. A missing b or c would give npos, the largest size_t, and fail one
    // of the comparisons below, but a missing a would pass as the last.
    ASSERT_NE(a, std::string::npos) << text.out;
    EXPECT_LT(b, c) << text.out;
    EXPECT_LT(c, a) << text.out;
    EXPECT_EQ(text.err, err);

    const CliTest::ToolResult verify = Run({"verify", archive.string()});
    EXPECT_EQ(verify.exitCode, 1);
    // Both subcommands have to word the same bank alike, so verify is held to the very text
    // inspect gave.
    EXPECT_EQ(verify.err, err);
    const CliTest::ToolResult json = Run({"verify", "--json", archive.string()});
    const nlohmann::json report = CliTest::ParseJson(json.out);
    ASSERT_TRUE(report.is_object()) << json.out;
    // In the JSON the warning stands without the tool's name in front, and the refusal is not
    // repeated among the warnings.
    EXPECT_EQ(report["warnings"], nlohmann::json::array({warning})) << json.out;
    EXPECT_TRUE(fs::is_empty(tmp));
}

// Code 2 marks a command line the tool cannot run, as against 1 for a bank it refused. No archive
// is written here, so the outcome rests on the arguments alone.
TEST_F(BankToolOfflineTest, UsageErrorsEndWithCodeTwo) {
    // The first element spells out its type because the list's element type is deduced from it;
    // the bare braces after it are then converted to the same type.
    for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                                 {"get", "9", "x"},
                                                 {"verify"},
                                                 {"ping", "--in", "x"},
                                                 {"send", "x", "1", "--json"},
                                                 {"diff", "a"}}) {
        const CliTest::ToolResult result = Run(args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find("Try 'bevra-bank --help'."), std::string::npos);
    }
    // Help that was asked for is a success: code 0, and the text goes to standard output with the
    // usage line at its very start.
    const CliTest::ToolResult help = Run({"backup", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(
        help.out.rfind("Usage: bevra-bank [--in NAME] [--out NAME] backup DIR [--wait N]\n", 0),
        0u);
}

// The fingerprint of ProgramData(size, seed): the first 8 hex digits of its
// SHA-256, worked out with Python's hashlib.
std::string FingerprintOf(size_t size, uint8_t seed) {
    const struct {
        size_t size;
        uint8_t seed;
        const char* fingerprint;
    } known[] = {
        {14, 1, "bd84b1a2"}, {250, 2, "8946ed90"}, {14, 2, "9cc5ad77"},
        {7, 3, "a92bde8c"},  {7, 4, "f2a4f225"},
    };
    for (const auto& each : known)
        if (each.size == size && each.seed == seed)
            return each.fingerprint;
    // Records a failure and goes on, since gtest's fatal macros cannot be used in a function that
    // returns a value. The seed is cast because a uint8_t would be printed as a character.
    ADD_FAILURE() << "no fingerprint known for ProgramData(" << size << ", " << int(seed) << ")";
    return "";
}

TEST_F(BankToolOfflineTest, ShowListsAllFiftySlotsAndMarksProgramsTooLargeToSend) {
    const fs::path folder = root / "bank";
    fs::create_directories(folder);
    WriteProgram(folder / "Program 000.vx4p", 0, ProgramData(14, 1), 0x12);
    WriteProgram(folder / "Program 049.vx4p", 49, ProgramData(250, 2), 0x7F);
    ASSERT_TRUE(ZipFolder(folder, archive));

    const CliTest::ToolResult text = Run({"show", archive.string()});
    // The 250-byte program makes verify and inspect end in 1, but show merely displays the bank,
    // so it ends in 0 and marks the slot.
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("   1    14      0x12  " + FingerprintOf(14, 1) + "\n"),
              std::string::npos)
        << text.out;
    // A slot without a program still gets its line, with no size, attribute or fingerprint
    // columns.
    EXPECT_NE(text.out.find("   2 empty\n"), std::string::npos) << text.out;
    EXPECT_NE(
        text.out.find("  50   250      0x7F  " + FingerprintOf(250, 2) + "   too large to send\n"),
        std::string::npos)
        << text.out;

    const CliTest::ToolResult json = Run({"show", "--json", archive.string()});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    const nlohmann::json shown = CliTest::ParseJson(json.out);
    ASSERT_TRUE(shown.is_object()) << json.out;
    EXPECT_EQ(shown["file"], archive.string());
    const nlohmann::json& slots = shown["slots"];
    // Guards the fixed indices 0, 1 and 49 used below.
    ASSERT_TRUE(slots.is_array() && slots.size() == 50u) << json.out;
    // The outer parentheses keep the macro from splitting its arguments at the commas within the
    // braces. Whole objects are compared, so an unexpected extra field fails as well.
    EXPECT_EQ(
        slots[0],
        (nlohmann::json{
            {"slot", 1},
            {"program", {{"size", 14}, {"attribute", 18}, {"fingerprint", FingerprintOf(14, 1)}}},
            {"sendable", true}}));
    // An empty slot counts as sendable: the flag turns false for a program that is too large, not
    // for one that is absent.
    EXPECT_EQ(slots[1], (nlohmann::json{{"slot", 2}, {"program", nullptr}, {"sendable", true}}));
    EXPECT_EQ(slots[49],
              (nlohmann::json{
                  {"slot", 50},
                  {"program",
                   {{"size", 250}, {"attribute", 127}, {"fingerprint", FingerprintOf(250, 2)}}},
                  {"sendable", false}}));
    EXPECT_TRUE(fs::is_empty(tmp));
}

// Slots 1 to 4 are laid out to give one of each state a filled slot can have, and the other 46 are
// empty on both sides.
TEST_F(BankToolOfflineTest, DiffJsonGivesEverySlotItsStateAndCountsThem) {
    fs::create_directories(root / "a");
    fs::create_directories(root / "b");
    WriteProgram(root / "a" / "p0.vx4p", 0, ProgramData(14, 1)); // same
    WriteProgram(root / "b" / "p0.vx4p", 0, ProgramData(14, 1));
    WriteProgram(root / "a" / "p1.vx4p", 1, ProgramData(14, 1)); // different
    WriteProgram(root / "b" / "p1.vx4p", 1, ProgramData(14, 2));
    WriteProgram(root / "a" / "p2.vx4p", 2, ProgramData(7, 3)); // left only
    WriteProgram(root / "b" / "p3.vx4p", 3, ProgramData(7, 4)); // right only
    ASSERT_TRUE(ZipFolder(root / "a", root / "a.vx4_bank"));
    ASSERT_TRUE(ZipFolder(root / "b", root / "b.vx4_bank"));

    // The attribute is fixed at 18 because the files above are written without naming one.
    const auto program = [](size_t size, uint8_t seed) {
        return "{\"size\":" + std::to_string(size) + ",\"attribute\":18,\"fingerprint\":\"" +
               FingerprintOf(size, seed) + "\"}";
    };
    const std::string rows[] = {
        "{\"slot\":1,\"left\":" + program(14, 1) + ",\"right\":" + program(14, 1) +
            ",\"state\":\"same\"}",
        "{\"slot\":2,\"left\":" + program(14, 1) + ",\"right\":" + program(14, 2) +
            ",\"state\":\"different\"}",
        "{\"slot\":3,\"left\":" + program(7, 3) + ",\"right\":null,\"state\":\"left only\"}",
        "{\"slot\":4,\"left\":null,\"right\":" + program(7, 4) + ",\"state\":\"right only\"}",
    };
    std::string expected = "{\"slots\":[";
    // The comma after each row is right even for the fourth, since slot 5 always follows it.
    for (const std::string& row : rows)
        expected += row + ",";
    // Slots 5 to 50 make 46 rows, and the last one goes without a comma so that the list closes
    // properly.
    for (int slot = 5; slot <= 50; ++slot)
        expected += "{\"slot\":" + std::to_string(slot) +
                    ",\"left\":null,\"right\":null,\"state\":\"empty\"}" + (slot < 50 ? "," : "");
    // The counts add up to the full bank: 1 + 1 + 1 + 1 + 46 = 50.
    expected += "],\"summary\":{\"same\":1,\"different\":1,\"left only\":1,\"right only\":1,"
                "\"empty\":46}}\n";

    const CliTest::ToolResult json =
        Run({"diff", "--json", (root / "a.vx4_bank").string(), (root / "b.vx4_bank").string()});
    // Differences are a result, not a failure, so the code stays 0 for banks that do not match.
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(json.out, expected);

    const CliTest::ToolResult text =
        Run({"diff", (root / "a.vx4_bank").string(), (root / "b.vx4_bank").string()});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("1 same, 1 different, 1 left only, 1 right only, 46 empty\n"),
              std::string::npos)
        << text.out;
    EXPECT_TRUE(fs::is_empty(tmp));

    // The left archive is the good one used above, so it is the second operand that ends the run
    // with the usage code.
    const CliTest::ToolResult missing = Run({"diff", (root / "a.vx4_bank").string(), "history:x"});
    EXPECT_EQ(missing.exitCode, 2);
}

} // namespace

namespace {

// The bank history as the tool lists it, from a folder the test lays out: the
// index is checked against the archives, so a damaged one lists them all the same.
TEST_F(BankToolOfflineTest, HistoryListsTheKeptBanksNewestFirstEvenWithADamagedIndex) {
    // The tool looks for its history under XDG_DATA_HOME, so pointing that into the scratch folder
    // keeps the user's own history out of the test.
    const fs::path data = root / "data";
    const fs::path history = data / "bevra-manager" / "history";
    fs::create_directories(history);
    // With the index unusable, time, bank and kind can come from the file name alone, so the form
    // of these names matters. Here 10.29.40, Bank 3 and Get have to return as 10:29:40, 3 and
    // "Get".
    MakeBank(root, history / "2026-12-15 10.29.40 Bank 3 Get.vx4_bank", {0, 1, 2});
    MakeBank(root, history / "2026-12-15 10.31.07 Bank 6 before Send.vx4_bank", {4, 5});
    // A kept copy overwritten with garbage is listed, as damaged.
    WriteBytes(history / "2026-12-15 10.35.00 Bank 1 Get.vx4_bank", "garbage, not a zip file");
    // Cut off in the middle of a key, so it cannot be parsed as JSON.
    WriteBytes(history / "index.json", "{\"version\": 1, \"entr");
    // Run sets TMPDIR alone, so this test calls RunTool itself with both variables.
    const std::vector<std::string> environment = {"TMPDIR=" + tmp.string(),
                                                  "XDG_DATA_HOME=" + data.string()};

    const CliTest::ToolResult json = CliTest::RunTool({"history", "--json"}, environment, root);
    ASSERT_EQ(json.exitCode, 0) << json.err;
    // The newest copy has the highest id, 3. It reports 0 programs because the garbage cannot be
    // read, while its drum is null just as for the sound copies.
    const std::string damaged = "{\"id\":3,\"time\":\"2026-12-15T10:35:00\",\"bank\":1,"
                                "\"kind\":\"Get\",\"programs\":0,\"source\":\"\",\"damaged\":true,"
                                "\"drum\":null,";
    // The file is expected with " #2" in its name although the test wrote it without: the name the
    // tool reports carries the entry's id.
    const std::string first =
        "{\"id\":2,\"time\":\"2026-12-15T10:31:07\",\"bank\":6,\"kind\":"
        "\"before Send\",\"programs\":2,\"source\":\"\",\"damaged\":false,"
        "\"drum\":null,\"file\":\"" +
        (history / "2026-12-15 10.31.07 Bank 6 before Send #2.vx4_bank").string() + "\"}";
    const std::string second = "{\"id\":1,\"time\":\"2026-12-15T10:29:40\",\"bank\":3,\"kind\":"
                               "\"Get\",\"programs\":3,\"source\":\"\",\"damaged\":false,";
    // The damaged entry has to follow the opening bracket directly, which proves that it comes
    // first in the list.
    EXPECT_NE(json.out.find("{\"folder\":\"" + history.string() + "\",\"entries\":[" + damaged),
              std::string::npos)
        << json.out;
    EXPECT_LT(json.out.find(damaged), json.out.find(first)) << json.out;
    EXPECT_LT(json.out.find(first), json.out.find(second)) << json.out;

    const CliTest::ToolResult text = CliTest::RunTool({"history"}, environment, root);
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // In the table the word damaged takes the place of the program count, and a null drum reads
    // unknown.
    EXPECT_NE(
        text.out.find("   ID  Time                 Bank    Kind            Programs  Drum\n"
                      "    3  2026-12-15 10:35:00  Bank 1  Get              damaged  unknown\n"
                      "    2  2026-12-15 10:31:07  Bank 6  before Send            2  unknown\n"
                      "    1  2026-12-15 10:29:40  Bank 3  Get                    3  unknown\n"),
        std::string::npos)
        << text.out;

    // An id the history does not hold is refused before any MIDI is opened.
    const CliTest::ToolResult restore = CliTest::RunTool({"restore", "7"}, environment, root);
    // Code 1 and not 2, because the command line is well formed and it is the entry that is
    // lacking.
    EXPECT_EQ(restore.exitCode, 1);
    EXPECT_EQ(restore.err, "bevra-bank: Unable to restore entry 7: No such entry in the history\n");
    // So is a damaged one.
    const CliTest::ToolResult spoilt = CliTest::RunTool({"restore", "3"}, environment, root);
    EXPECT_EQ(spoilt.exitCode, 1);
    EXPECT_EQ(spoilt.err, "bevra-bank: Unable to restore entry 3: The kept copy is damaged\n");
}

} // namespace
