// bevra-bank library as a process: import, list, where, name, tag and bank on
// a library of its own, with the JSON read back field by field.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "manager/bank_slots.h"
#include "tests/cli/tool_process.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Takes the data by value and moves it into the program. The default attribute is the one the
// expected digest below belongs to.
SlotProgram Program(std::vector<uint8_t> data, int32_t attribute = 0x12) {
    SlotProgram program;
    program.data = std::move(data);
    program.attribute = attribute;
    return program;
}

// {1, 2, 3} with attribute 0x12: its SHA-256s, worked out apart from the program.
const char kAbcData[] = "039058c6f2c0cb492c533b0a4d14ef77cc0f78abccced5287d84a1a2011cfb81";
// Reported as "digest", while the value above is reported as "sha256"; the two differ for the same
// program.
const char kAbcDigest[] = "1c7f5d4ad0f9d28a5089bdcc121b2dab3dfa4ca39782b16860c1a484034b0db7";
// Two programs whose data share the first 8 digits of their SHA-256.
const std::vector<uint8_t> kTwinA = {0x00, 0x00, 0xa0, 0x36}; // f4580cc2f228...
// The twins part at the ninth digit, f for kTwinA and a for kTwinB, so eight digits are ambiguous
// and nine are enough.
const std::vector<uint8_t> kTwinB = {0x00, 0x00, 0xb2, 0x54}; // f4580cc2ad7f...

// Gives each test a folder of bank files to import and a data folder where the tool keeps its
// library. The library starts out absent; the runs within one test share it, so most tests import
// first and then query or change what was stored. Counts and slots expected in the tests follow
// from the banks the constructor writes.
class LibraryToolTest : public ::testing::Test {
protected:
    LibraryToolTest() {
        fs::create_directories(tmp);
        // Five slots are filled over the two banks, but they hold three different programs: {1, 2,
        // 3} three times and each twin once.
        CBankSlots a;
        a.Set(0, Program({1, 2, 3}));
        a.Set(1, Program(kTwinA));
        a.Set(2, Program({1, 2, 3}));
        CBankSlots b;
        b.Set(7, Program({1, 2, 3}));
        b.Set(8, Program(kTwinB, 0x7F));
        Write(banks / "a.vx4_bank", a);
        Write(banks / "more" / "b.vx4_bank", b);
        fs::create_directories(banks / "more");
        std::ofstream(banks / "more" / "broken.vx4_bank") << "not a zip";
    }

    // A failed ASSERT leaves this function, not the test. That is why it returns void, as gtest's
    // fatal macros demand.
    void Write(const fs::path& path, const CBankSlots& bank) {
        fs::create_directories(path.parent_path());
        wxString error;
        ASSERT_TRUE(WriteBankSlots(bank, wxString(path.native()), error)) << error;
    }

    // Puts "library" in front of the arguments and points XDG_DATA_HOME into the scratch folder,
    // so the user's own library is never opened.
    CliTest::ToolResult Run(const std::vector<std::string>& args) {
        std::vector<std::string> full = {"library"};
        full.insert(full.end(), args.begin(), args.end());
        return CliTest::RunTool(full, {"TMPDIR=" + tmp.string(), "XDG_DATA_HOME=" + data.string()},
                                root);
    }

    // Parses with exceptions turned off: output that is not JSON gives a discarded value and a
    // failed check that shows the text, instead of an exception.
    json RunJson(const std::vector<std::string>& args, int exitCode = 0) {
        const CliTest::ToolResult result = Run(args);
        EXPECT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, exitCode) << result.err;
        json document = json::parse(result.out, nullptr, false);
        EXPECT_FALSE(document.is_discarded()) << result.out;
        return document;
    }

    BevraTest::CScratchFolder scratch{"library_tool_test"};
    const fs::path root = scratch.Path();
    const fs::path tmp = root / "tmp";
    const fs::path data = root / "data";
    const fs::path banks = root / "banks";
    // Has to match the place the tool derives from XDG_DATA_HOME, because one test puts a damaged
    // file there before the tool runs.
    const fs::path libraryFile = data / "bevra-manager" / "library.sqlite";
};

TEST_F(LibraryToolTest, ImportTwiceAddsNothingNewAndListsEveryProgramOnce) {
    const json first = RunJson({"import", "--json", banks.string()});
    EXPECT_EQ(first["library"], libraryFile.string());
    // Counts the two readable banks; the broken file is listed under damaged instead.
    EXPECT_EQ(first["files"], 2);
    // Of the five filled slots three bring a program not seen before, and two repeat {1, 2, 3}: 3
    // new + 2 known = 5.
    EXPECT_EQ(first["new"], 3);
    EXPECT_EQ(first["known"], 2);
    ASSERT_EQ(first["damaged"].size(), 1u);
    EXPECT_EQ(first["damaged"][0]["file"], (banks / "more" / "broken.vx4_bank").string());
    EXPECT_EQ(first["damaged"][0]["reason"], "Bank archive seems corrupt");
    EXPECT_EQ(first["missing"], json::array());
    EXPECT_EQ(first["cancelled"], false);

    const CliTest::ToolResult again = Run({"import", banks.string()});
    // A damaged file among the banks does not make the import fail; it is passed over and named on
    // standard error.
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.out, "Imported 2 bank files: 0 new programs, 5 already in the library, 1 "
                         "damaged files passed over.\n");
    EXPECT_NE(again.err.find("bevra-bank: " + (banks / "more" / "broken.vx4_bank").string() +
                             ": Bank archive seems corrupt\n"),
              std::string::npos)
        << again.err;

    const json list = RunJson({"list", "--json"});
    EXPECT_EQ(list["count"], 3);
    ASSERT_EQ(list["programs"].size(), 3u);
    // By fingerprint when nothing is named: 039058c6 first.
    const json& abc = list["programs"][0];
    EXPECT_EQ(abc["fingerprint"], "039058c6");
    EXPECT_EQ(abc["sha256"], kAbcData);
    EXPECT_EQ(abc["digest"], kAbcDigest);
    EXPECT_EQ(abc["size"], 3);
    EXPECT_EQ(abc["attribute"], 0x12);
    EXPECT_EQ(abc["name"], "");
    EXPECT_EQ(abc["notes"], "");
    EXPECT_EQ(abc["tags"], json::array());
    EXPECT_EQ(abc["on_drum"], json::array());
    // Counts places, not files: slots 1 and 3 of a.vx4_bank and slot 8 of b.vx4_bank make 3.
    EXPECT_EQ(abc["files"], 3);
    EXPECT_EQ(abc["history_entries"], 0);
    // This is kTwinB: after the shared eight digits its a sorts before the f of kTwinA.
    EXPECT_EQ(list["programs"][1]["attribute"], 0x7F);

    // Typed in capitals on purpose; the lookup has to ignore the case of the hex digits.
    const json where = RunJson({"where", "--json", "039058C6"});
    EXPECT_EQ(where["program"]["digest"], kAbcDigest);
    EXPECT_EQ(where["drum"], json::array());
    EXPECT_EQ(where["history"], json::array());
    ASSERT_EQ(where["files"].size(), 3u);
    // Expected in this order, by file and then by slot, with slots counted from 1: index 7 of the
    // second bank becomes 8.
    const struct {
        fs::path file;
        int slot;
    } places[] = {
        {banks / "a.vx4_bank", 1}, {banks / "a.vx4_bank", 3}, {banks / "more" / "b.vx4_bank", 8}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(where["files"][i]["file"], places[i].file.string());
        EXPECT_EQ(where["files"][i]["slot"], places[i].slot);
        // The value changes with each run, so just its type is checked.
        EXPECT_TRUE(where["files"][i]["seen"].is_string());
    }
}

TEST_F(LibraryToolTest, NamesAndTagsAreFoundBySearchAndTag) {
    ASSERT_EQ(Run({"import", banks.string()}).exitCode, 0);
    const CliTest::ToolResult named = Run({"name", "039058c6", "Tour kit"});
    EXPECT_EQ(named.exitCode, 0) << named.err;
    EXPECT_EQ(named.out, "039058c6 is named \"Tour kit\".\n");
    const CliTest::ToolResult tagged = Run({"tag", "039058c6", "live", "2026"});
    EXPECT_EQ(tagged.exitCode, 0) << tagged.err;
    // The tags come back sorted, not in the order they were given.
    EXPECT_EQ(tagged.out, "039058c6 has the tags: 2026, live\n");

    // Tags match whatever their case, and the search below finds "Tour kit" by "tour" in the same
    // way.
    const json byTag = RunJson({"list", "--tag", "LIVE", "--json"});
    ASSERT_EQ(byTag["count"], 1);
    EXPECT_EQ(byTag["programs"][0]["name"], "Tour kit");
    EXPECT_EQ(byTag["programs"][0]["tags"], json({"2026", "live"}));
    EXPECT_EQ(RunJson({"list", "--search", "tour", "--json"})["count"], 1);
    // A search also looks at fingerprints and takes five digits, which both twins share; where
    // would refuse so few.
    EXPECT_EQ(RunJson({"list", "--json", "--search", "f4580"})["count"], 2);
    EXPECT_EQ(RunJson({"list", "--on-drum", "--json"})["count"], 0);

    const CliTest::ToolResult text = Run({"list"});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_NE(text.out.find("039058c6        3 B  0x12  -                        3       0  "
                            "Tour kit [2026, live]\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("\n3 programs\n"), std::string::npos) << text.out;
}

TEST_F(LibraryToolTest, AnAmbiguousOrUnknownFingerprintIsRefused) {
    ASSERT_EQ(Run({"import", banks.string()}).exitCode, 0);
    // Eight digits pass the check of the command line but fit both twins, so the library has to
    // refuse. It lists the candidates with nine digits, the fewest that tell them apart.
    const CliTest::ToolResult ambiguous = Run({"where", "f4580cc2"});
    EXPECT_EQ(ambiguous.exitCode, 1);
    EXPECT_EQ(ambiguous.out, "");
    EXPECT_EQ(ambiguous.err, "bevra-bank: Fingerprint f4580cc2 fits 2 programs; give one of:\n"
                             "  f4580cc2a            4 B 0x7F \n"
                             "  f4580cc2f            4 B 0x12 \n");
    EXPECT_EQ(Run({"where", "f4580cc2a"}).exitCode, 0);

    // A well-formed fingerprint that is not in the library ends in 1, while the one of five digits
    // below is a usage error and ends in 2.
    const CliTest::ToolResult unknown = Run({"name", "12345678", "x"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(unknown.err, "bevra-bank: No program with fingerprint 12345678 in the library\n");
    const CliTest::ToolResult shorter = Run({"where", "f4580"});
    EXPECT_EQ(shorter.exitCode, 2);
    EXPECT_NE(shorter.err.find("FINGERPRINT must be 8 to 64 hex digits"), std::string::npos);
}

TEST_F(LibraryToolTest, BankWritesTheProgramsInTheOrderGiven) {
    ASSERT_EQ(Run({"import", banks.string()}).exitCode, 0);
    const fs::path out = root / "built";
    // The twin goes first although it sorts after 039058c6, so slots filled in sorted order would
    // be noticed. The output name has no extension, and the tool adds it.
    const CliTest::ToolResult made = Run({"bank", out.string(), "f4580cc2a", "039058c6"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(made.out, "Bank file " + out.string() +
                            ".vx4_bank written with 2 programs in slots "
                            "1 to 2.\n");
    CBankSlots bank;
    wxString error;
    ASSERT_TRUE(ReadBankSlots(wxString((out.string() + ".vx4_bank")), bank, error)) << error;
    EXPECT_EQ(bank.Count(), 2);
    // Stops the test if the slot is empty, before its program is reached through the pointer-like
    // result.
    ASSERT_TRUE(bank.At(0));
    EXPECT_EQ(bank.At(0)->data, kTwinB);
    EXPECT_EQ(bank.At(0)->attribute, 0x7F);
    ASSERT_TRUE(bank.At(1));
    EXPECT_EQ(bank.At(1)->data, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(bank.At(1)->attribute, 0x12);

    // One unknown program: no file.
    EXPECT_EQ(Run({"bank", (root / "none.vx4_bank").string(), "039058c6", "12345678"}).exitCode, 1);
    EXPECT_FALSE(fs::exists(root / "none.vx4_bank"));
}

TEST_F(LibraryToolTest, ADamagedLibraryIsSetAsideWithTheDrummerTold) {
    // No run has created the data folder yet, so the test makes it before planting the file.
    fs::create_directories(libraryFile.parent_path());
    // A file of plain x characters is not an SQLite database, so opening it as one has to fail.
    std::ofstream(libraryFile) << std::string(4096, 'x');
    const CliTest::ToolResult result = Run({"list"});
    // The tool carries on after setting the file aside, so the command still succeeds and the loss
    // is told on standard error.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("bevra-bank: The program library " + libraryFile.string() +
                              " was damaged. It was set aside as "),
              std::string::npos)
        << result.err;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(libraryFile.parent_path()))
        files += entry.path().filename().string().rfind("library damaged ", 0) == 0;
    EXPECT_EQ(files, 1);
}

} // namespace
