// The command line of bevra-bank library: each subcommand with its options, and
// the refusals that end in exit code 2.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "cli/arguments.h"

namespace {

using Cli::Arguments;
using Cli::LibraryCommand;

using Strings = std::vector<std::string>;

// ParseArguments returns an empty string on success and the refusal otherwise, so each ASSERT
// stops the test before fields of a failed parse are read. The fields checked after a call are the
// ones that subcommand fills.
TEST(LibraryArguments, AcceptsEachSubcommand) {
    const std::string fp = "ab12cd34";
    Arguments a;
    ASSERT_EQ(Cli::ParseArguments({"library", "import", "x.vx4_bank", "banks/"}, a), "");
    EXPECT_EQ(a.command, Cli::Command::kLibrary);
    EXPECT_EQ(a.library.command, LibraryCommand::kImport);
    EXPECT_EQ(a.library.paths, (Strings{"x.vx4_bank", "banks/"}));
    EXPECT_FALSE(a.json);

    // Gives one value as a separate word and the other after an equals sign; both forms have to
    // work.
    ASSERT_EQ(Cli::ParseArguments(
                  {"library", "list", "--search", "kit", "--tag=live", "--on-drum", "--json"}, a),
              "");
    EXPECT_EQ(a.library.command, LibraryCommand::kList);
    EXPECT_EQ(a.library.search, "kit");
    EXPECT_EQ(a.library.tag, "live");
    EXPECT_TRUE(a.library.onDrum);
    EXPECT_TRUE(a.json);

    ASSERT_EQ(Cli::ParseArguments({"library", "where", "--json", "AB12CD34EF@0x12"}, a), "");
    EXPECT_EQ(a.library.command, LibraryCommand::kWhere);
    // Kept just as typed, with its capitals and the attribute after the @; the parser does not
    // bring it to a common form.
    EXPECT_EQ(a.library.fingerprint, "AB12CD34EF@0x12");

    ASSERT_EQ(Cli::ParseArguments({"library", "name", fp, "Tour kit"}, a), "");
    EXPECT_EQ(a.library.name, "Tour kit");
    ASSERT_EQ(Cli::ParseArguments({"library", "tag", fp, "live", "2026"}, a), "");
    EXPECT_EQ(a.library.tags, (Strings{"live", "2026"}));
    // The same fingerprint twice is allowed, and both order and repeats are kept, because each one
    // given stands for a slot of the bank.
    ASSERT_EQ(Cli::ParseArguments({"library", "bank", "out", fp, "ef56ab78", fp}, a), "");
    EXPECT_EQ(a.library.file, "out");
    EXPECT_EQ(a.library.fingerprints, (Strings{fp, "ef56ab78", fp}));

    // Help wins over missing operands: "library bank" without OUT and FINGERPRINT would otherwise
    // be refused.
    for (const Strings& help : {Strings{"library", "--help"}, Strings{"library", "bank", "-h"}}) {
        ASSERT_EQ(Cli::ParseArguments(help, a), "");
        EXPECT_TRUE(a.help);
        EXPECT_NE(Cli::HelpText(a.command).find("bevra-bank library bank OUT FINGERPRINT..."),
                  std::string::npos);
    }
}

// Compares each refusal in full, since the text tells the user what to change. The rows cover
// missing, surplus and malformed operands as well as options that do not fit.
TEST(LibraryArguments, RefusesWhatItCannotRun) {
    Strings fifty = {"library", "bank", "out"};
    // Adds 51 fingerprints, one more than a bank has slots. They are all the same, which is
    // allowed, so the count alone causes the refusal.
    for (int i = 0; i < 51; ++i)
        fifty.push_back("ab12cd34");
    // The short fingerprint has 7 digits, one below the minimum of 8, so it tests the edge of the
    // range.
    const struct {
        const char* description;
        Strings args;
        const char* error;
    } cases[] = {
        {"no subcommand",
         {"library"},
         "library needs a subcommand: import, list, where, name, tag or bank"},
        {"unknown", {"library", "find"}, "unknown library subcommand 'find'"},
        {"import without paths",
         {"library", "import"},
         "library import is missing an argument: PATH"},
        {"short fingerprint",
         {"library", "where", "ab12cd3"},
         "FINGERPRINT must be 8 to 64 hex digits (as 'bevra-bank show' prints them), optionally "
         "with @ATTRIBUTE, not 'ab12cd3'"},
        {"two fingerprints",
         {"library", "where", "ab12cd34", "ab12cd35"},
         "library where takes one FINGERPRINT"},
        {"name without name",
         {"library", "name", "ab12cd34"},
         "library name is missing an argument: FINGERPRINT NAME"},
        {"tag without tags",
         {"library", "tag", "ab12cd34"},
         "library tag is missing an argument: FINGERPRINT TAG..."},
        {"bank without programs",
         {"library", "bank", "out"},
         "library bank is missing an argument: OUT FINGERPRINT..."},
        {"51 programs", fifty, "a bank holds at most 50 programs"},
        {"list operand",
         {"library", "list", "kit"},
         "library list takes no arguments (search with --search TEXT)"},
        {"both drum filters",
         {"library", "list", "--on-drum", "--not-on-drum"},
         "--on-drum and --not-on-drum exclude each other"},
        {"tag without value", {"library", "list", "--tag"}, "--tag needs a value"},
        {"json for name",
         {"library", "name", "--json", "ab12cd34", "x"},
         "unknown option '--json' for library name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        // A new object for each row, so nothing from an earlier parse can affect the next.
        Arguments arguments;
        EXPECT_EQ(Cli::ParseArguments(c.args, arguments), c.error);
    }
}

} // namespace
