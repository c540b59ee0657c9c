// The command line of bevra-bank: every subcommand, the global options before it,
// per-subcommand help, and the refusals that end in exit code 2.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "cli/arguments.h"

namespace {

using Cli::Arguments;
using Cli::Command;

// What the parse should give; the fields a row leaves out keep these defaults.
struct Accepted {
    const char* description;
    std::vector<std::string> args;
    Command command;
    // Counted from 0 although the user types 1 to 8: "get 8" gives 7. -1 means that the command
    // line named no bank.
    int bank = -1;
    const char* file = "";
    const char* folder = "";
    bool json = false;
    bool verify = false;
    bool help = false;
    const char* input = nullptr;  // null: not given
    const char* output = nullptr; // null: not given
};

// Covers both spellings, "--wait 30" and "--wait=3600", and the upper limit itself. Leaving the
// option out gives the same 0 as asking for 0.
TEST(Arguments, PingWaitsTheSecondsGiven) {
    const struct {
        const char* description;
        std::vector<std::string> args;
        int seconds;
    } cases[] = {
        {"no wait", {"ping"}, 0},
        {"separate value", {"ping", "--wait", "30"}, 30},
        {"joined value, with json", {"ping", "--json", "--wait=3600"}, 3600},
        {"zero", {"ping", "--wait", "0"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        // A new object for each row, so no value from the row before can make a check pass.
        Arguments arguments;
        // The parser returns the reason for a refusal, so an empty text means success; after a
        // refusal the fields are not worth checking.
        ASSERT_EQ(Cli::ParseArguments(c.args, arguments), "");
        EXPECT_EQ(arguments.command, Command::kPing);
        EXPECT_EQ(arguments.waitSeconds, c.seconds);
    }
}

TEST(Arguments, AcceptsEverySubcommandWithItsOptions) {
    // The values are positional, so a row that sets a late field must spell out those before it:
    // "ping with ports" repeats six defaults to reach input and output. In the row with "--", what
    // follows is an operand, so "--json" becomes the file name and json stays false. The help rows
    // show that asking for help lifts the demand for operands.
    const Accepted cases[] = {
        {"ports", {"ports"}, Command::kPorts},
        {"ports json", {"ports", "--json"}, Command::kPorts, -1, "", "", true},
        {"ping with ports",
         {"--in", "Drum:MIDI Out", "--out=Drum In:MIDI In", "ping"},
         Command::kPing,
         -1,
         "",
         "",
         false,
         false,
         false,
         "Drum:MIDI Out",
         "Drum In:MIDI In"},
        {"get bank 1", {"get", "1", "a.vx4_bank"}, Command::kGet, 0, "a.vx4_bank"},
        {"get bank 8", {"get", "8", "b"}, Command::kGet, 7, "b"},
        {"send", {"send", "x.vx4_bank", "3"}, Command::kSend, 2, "x.vx4_bank"},
        {"verify after", {"send", "x", "3", "--verify"}, Command::kSend, 2, "x", "", false, true},
        {"verify first", {"send", "--verify", "x", "4"}, Command::kSend, 3, "x", "", false, true},
        {"backup", {"backup", "/tmp/banks"}, Command::kBackup, -1, "", "/tmp/banks"},
        {"inspect json first", {"inspect", "--json", "f"}, Command::kInspect, -1, "f", "", true},
        {"verify", {"verify", "f"}, Command::kVerify, -1, "f"},
        {"history json", {"history", "--json"}, Command::kHistory, -1, "", "", true},
        {"file named like an option", {"verify", "--", "--json"}, Command::kVerify, -1, "--json"},
        {"tool help", {"--help"}, Command::kNone, -1, "", "", false, false, true},
        {"help, no operands", {"send", "--help"}, Command::kSend, -1, "", "", false, false, true},
        {"short help", {"get", "-h"}, Command::kGet, -1, "", "", false, false, true},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.description);
        Arguments arguments;
        ASSERT_EQ(Cli::ParseArguments(c.args, arguments), "");
        EXPECT_EQ(arguments.command, c.command);
        EXPECT_EQ(arguments.bank, c.bank);
        EXPECT_EQ(arguments.file, c.file);
        EXPECT_EQ(arguments.folder, c.folder);
        EXPECT_EQ(arguments.json, c.json);
        EXPECT_EQ(arguments.verify, c.verify);
        EXPECT_EQ(arguments.help, c.help);
        // input and output are optional values. Both sides turn "not given" into "(none)", so a
        // missing name differs from an empty one and no null pointer is compared.
        EXPECT_EQ(arguments.input.value_or("(none)"), c.input ? c.input : "(none)");
        EXPECT_EQ(arguments.output.value_or("(none)"), c.output ? c.output : "(none)");
    }
}

// The exact wording is compared, since it is what the user gets to read. The rows sit right beside
// the limits: banks 0 and 9 around 1 to 8, and 3601 seconds just above the 3600 accepted earlier.
// "+1" is refused although it reads as a number.
TEST(Arguments, RefusesWithAReason) {
    // An option can be known and still be refused: --json, --verify, --wait and --no-history count
    // as unknown for a subcommand that does not offer them, and the text then names that
    // subcommand. --in and --out are refused after the subcommand with a hint about their place.
    const struct {
        const char* description;
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {"nothing", {}, "missing subcommand"},
        {"only a port", {"--in", "Drum"}, "missing subcommand"},
        {"unknown subcommand", {"undo", "x"}, "unknown subcommand 'undo'"},
        {"restore of no number",
         {"restore", "x"},
         "ID must be a number that 'bevra-bank history' lists, not 'x'"},
        {"restore of 0",
         {"restore", "0"},
         "ID must be a number that 'bevra-bank history' lists, "
         "not '0'"},
        {"--no-history outside send",
         {"get", "1", "f", "--no-history"},
         "unknown option '--no-history' for get"},
        {"unknown global option", {"--port", "x", "ping"}, "unknown option '--port'"},
        {"--in without a name", {"--in"}, "--in needs a MIDI device name"},
        {"--out with an empty name", {"--out=", "ping"}, "--out needs a MIDI device name"},
        {"--in after the subcommand",
         {"ping", "--in", "Drum"},
         "--in must come before the subcommand"},
        {"--out= after the subcommand",
         {"get", "1", "f", "--out=Drum"},
         "--out must come before the subcommand"},
        {"bank 0", {"get", "0", "f"}, "BANK must be a number from 1 to 8, not '0'"},
        {"bank 9", {"send", "f", "9"}, "BANK must be a number from 1 to 8, not '9'"},
        {"bank text", {"get", "one", "f"}, "BANK must be a number from 1 to 8, not 'one'"},
        {"bank with a sign", {"get", "+1", "f"}, "BANK must be a number from 1 to 8, not '+1'"},
        {"get without a file", {"get", "1"}, "get is missing an argument: BANK FILE"},
        {"ping with an operand", {"ping", "x"}, "ping takes only these arguments: none"},
        {"inspect of two files", {"inspect", "a", "b"}, "inspect takes only these arguments: FILE"},
        {"--json where it is not offered",
         {"get", "--json", "1", "f"},
         "unknown option '--json' for get"},
        {"--verify outside send",
         {"backup", "--verify", "d"},
         "unknown option '--verify' for backup"},
        {"empty file name", {"verify", ""}, "FILE must not be empty"},
        {"--wait without seconds",
         {"ping", "--wait"},
         "--wait needs a number of seconds from 0 to 3600"},
        {"--wait of words",
         {"ping", "--wait", "ten"},
         "--wait needs a number of seconds from 0 to 3600"},
        {"--wait beyond an hour",
         {"ping", "--wait=3601"},
         "--wait needs a number of seconds from 0 to 3600"},
        {"--wait without the drum",
         {"inspect", "--wait", "5", "f"},
         "unknown option '--wait' for inspect"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        Arguments arguments;
        // Only the reason is checked; what a refused parse leaves in `arguments` is not laid down
        // here.
        EXPECT_EQ(Cli::ParseArguments(c.args, arguments), c.reason);
    }
}

TEST(Arguments, RestoreTakesAnIdAndSendCanSkipTheHistory) {
    // One object serves all three parses on purpose, unlike in the tests above.
    Arguments arguments;
    ASSERT_EQ(Cli::ParseArguments({"restore", "12"}, arguments), "");
    EXPECT_EQ(arguments.command, Command::kRestore);
    EXPECT_EQ(arguments.id, 12);
    ASSERT_EQ(Cli::ParseArguments({"send", "f", "3", "--no-history"}, arguments), "");
    EXPECT_TRUE(arguments.noHistory);
    // The object still holds noHistory from the parse before, so this passes only if each parse
    // resets what the new command line leaves out.
    ASSERT_EQ(Cli::ParseArguments({"send", "f", "3"}, arguments), "");
    EXPECT_FALSE(arguments.noHistory);
}

TEST(Arguments, EverySubcommandHasItsOwnHelp) {
    // kNone stands for no subcommand and selects the help of the tool as a whole, the text that
    // each subcommand's help must differ from.
    const std::string tool = Cli::HelpText(Command::kNone);
    for (const char* name :
         {"ports", "ping", "get", "send", "backup", "inspect", "verify", "history", "restore"}) {
        SCOPED_TRACE(name);
        Arguments arguments;
        // The name and --help alone must parse, also for subcommands such as get that otherwise
        // demand operands.
        ASSERT_EQ(Cli::ParseArguments({name, "--help"}, arguments), "");
        const std::string help = Cli::HelpText(arguments.command);
        EXPECT_NE(help, tool);
        // The leading space asks for the name at the start of a word, so it is not found merely
        // inside a longer one.
        EXPECT_NE(help.find(std::string(" ") + name), std::string::npos) << help;
        // The tool's help must mention each name after two spaces, so a subcommand added to the
        // list above also needs its entry there.
        EXPECT_NE(tool.find(std::string("  ") + name), std::string::npos);
    }
}

} // namespace
