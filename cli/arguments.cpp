/*
 * Turns the command line into an Arguments value or a one-line reason, and supplies the help
 * texts. ParseArguments moves through the list from left to right: ParseGlobal takes the options
 * before the subcommand, FindCommand looks the subcommand up in a table, ParseCommandOptions
 * separates the remaining options from the operands, and ParseOperands checks and stores those.
 * The table row steers the last two steps, so what a subcommand takes is mostly data. A non-empty
 * string from any step ends the parse. The word "library" leaves this path for a parser of its
 * own.
 */
#include "cli/arguments.h"

#include "pexa/bank/bank_numbers.h"

namespace Cli {

namespace {

// The rows in Commands() fill these members by position, so a new member belongs at the end with a
// default; inserted earlier, it would shift the flags of the existing rows.
struct CommandInfo {
    Command command;
    const char* name;
    std::vector<const char*> operands; // names of the positional arguments
    bool json;                         // takes --json
    bool verify;                       // takes --verify
    bool noHistory = false;            // takes --no-history
    bool wait = false;                 // takes --wait N
    bool dryRun = false;               // takes --dry-run
};

// FindCommand hands out pointers into this list. They stay valid because the list is static and
// const, built once at the first call.
const std::vector<CommandInfo>& Commands() {
    // The flags stand in the order json, verify, noHistory, wait, dryRun: "ping" with true, false,
    // false, true takes --json and --wait. The operand names are more than text for messages, as
    // ParseOperands chooses the target field by them; renaming "DIR" here alone would send its
    // value to `file`.
    static const std::vector<CommandInfo> commands = {
        {Command::kPorts, "ports", {}, true, false},
        {Command::kPing, "ping", {}, true, false, false, true},
        {Command::kGet, "get", {"BANK", "FILE"}, false, false, false, true},
        {Command::kSend, "send", {"FILE", "BANK"}, true, true, true, true, true},
        {Command::kBackup, "backup", {"DIR"}, false, false, false, true},
        {Command::kInspect, "inspect", {"FILE"}, true, false},
        {Command::kVerify, "verify", {"FILE"}, true, false},
        {Command::kHistory, "history", {}, true, false},
        {Command::kRestore, "restore", {"ID"}, false, false, false, true},
        {Command::kShow, "show", {"FILE"}, true, false},
        {Command::kDiff, "diff", {"A", "B"}, true, false, false, true},
    };
    return commands;
}

// The match is exact, including case. Null means an unknown name; "library" has no row and would
// give null as well.
const CommandInfo* FindCommand(const std::string& name) {
    for (const CommandInfo& info : Commands())
        if (name == info.name)
            return &info;
    return nullptr;
}

// A bank as the user counts it, 1 to 8, into its index.
bool ParseBank(const std::string& text, int& bank) {
    // A single character is enough for 1 to 8, so "10" and "08" fail on their length. A character
    // that is no digit gives a number outside the range, such as 49 for 'a', and fails too. `bank`
    // is left as it was on failure.
    if (text.size() != 1 || !Pexa::Bank::IsShownBankNumber(text[0] - '0'))
        return false;
    // "1" becomes index 0 and "8" becomes index 7.
    bank = Pexa::Bank::BankIndexOfShown(text[0] - '0');
    return true;
}

// Seconds to wait, 0 to 3600.
bool ParseSeconds(const std::string& text, int& seconds) {
    // Digits alone and at most four of them keep std::stoi from throwing; a sign, a blank or a
    // decimal point is refused.
    if (text.empty() || text.size() > 4 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    seconds = std::stoi(text);
    // "3601" is refused here after `seconds` has been set, so the value counts only when the
    // result is true.
    return seconds <= 3600;
}

// A lone "-" and an empty string are no options and pass as operands. "--" does count as one,
// which lets ParseCommandOptions recognise it.
bool IsOption(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-';
}

// The global options before the subcommand; `next` ends on the subcommand.
std::string ParseGlobal(const std::vector<std::string>& args, size_t& next, Arguments& arguments) {
    // Ends at the first argument that is no option. A value taken from the following argument
    // moves `next` inside the loop, so the loop's own step then passes the value.
    for (; next < args.size() && IsOption(args[next]); ++next) {
        std::string arg = args[next];
        // Parsing goes on after --help, so a wrong option behind it is still reported.
        if (arg == "--help" || arg == "-h") {
            arguments.help = true;
            continue;
        }
        // Tells "--in" (no value yet, take the next argument) from "--in=" (a value that is empty,
        // refused below).
        std::optional<std::string> value;
        const size_t eq = arg.find('=');
        // Splits at the first '=', so "--in=Port=2" gives the name "--in" and the value "Port=2".
        // `arg` is a copy for this reason: the message about an unknown option quotes args[next]
        // as typed.
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
        }
        if (arg != "--in" && arg != "--out")
            return "unknown option '" + args[next] + "'";
        if (!value) {
            if (next + 1 >= args.size())
                return arg + " needs a MIDI device name";
            // The next argument is taken whatever it looks like: in "--in ping" the word "ping" is
            // the device name, and the subcommand is then missing.
            value = args[++next];
        }
        if (value->empty())
            return arg + " needs a MIDI device name";
        (arg == "--in" ? arguments.input : arguments.output) = *value;
    }
    return std::string();
}

// The subcommand's options and operands, after the subcommand `info`.
std::string ParseCommandOptions(const std::vector<std::string>& args, size_t next,
                                const CommandInfo& info, Arguments& arguments,
                                std::vector<std::string>& operands) {
    // After a bare "--" everything is an operand, so a file named "-old" can be given as "--
    // -old". A second "--" is an operand as well.
    bool optionsEnded = false;
    for (; next < args.size(); ++next) {
        // Stays bound to the option itself even when --wait moves `next` on to its value.
        const std::string& arg = args[next];
        // Options and operands may be mixed freely; the operands keep their order among
        // themselves, which ParseOperands relies on.
        if (optionsEnded || !IsOption(arg)) {
            operands.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            arguments.help = true;
        } else if (arg == "--json" && info.json) {
            // An option that the table row does not allow fails its condition and falls through to
            // the end of the chain: "get --json" gives "unknown option '--json' for get".
            arguments.json = true;
        } else if (arg == "--verify" && info.verify) {
            arguments.verify = true;
        } else if (arg == "--dry-run" && info.dryRun) {
            arguments.dryRun = true;
        } else if (arg == "--no-history" && info.noHistory) {
            arguments.noHistory = true;
        } else if ((arg == "--wait" || arg.rfind("--wait=", 0) == 0) && info.wait) {
            // The 7 below is the length of "--wait=". When --wait is the last argument, the value
            // stays empty and ParseSeconds refuses it, which gives the same text as a malformed
            // number.
            std::string value;
            if (arg != "--wait")
                value = arg.substr(7);
            else if (next + 1 < args.size())
                value = args[++next];
            if (!ParseSeconds(value, arguments.waitSeconds))
                return "--wait needs a number of seconds from 0 to 3600";
        } else if (arg == "--in" || arg == "--out" || arg.rfind("--in=", 0) == 0 ||
                   arg.rfind("--out=", 0) == 0) {
            // Cuts "--in=NAME" down to "--in"; without a '=' the whole argument is kept. These two
            // are known options in the wrong place, so they get a text of their own.
            return arg.substr(0, arg.find('=')) + " must come before the subcommand";
        } else {
            return "unknown option '" + arg + "' for " + info.name;
        }
    }
    return std::string();
}

// The operands, checked against what the subcommand `info` takes.
std::string ParseOperands(const std::vector<std::string>& operands, const CommandInfo& info,
                          Arguments& arguments) {
    // The count must match exactly, which also makes the indexing of info.operands in the loop
    // below valid.
    if (operands.size() != info.operands.size()) {
        std::string expected;
        for (const char* name : info.operands)
            expected += std::string(" ") + name;
        // Each expected name was added with a blank before it, and substr(1) drops the first
        // blank: "send is missing an argument: FILE BANK". A subcommand without operands uses "
        // none" for the same cut: "ports takes only these arguments: none".
        return std::string(info.name) +
               (operands.size() < info.operands.size() ? " is missing an argument: "
                                                       : " takes only these arguments: ") +
               (expected.empty() ? std::string(" none") : expected).substr(1);
    }
    for (size_t i = 0; i < operands.size(); ++i) {
        // Made a std::string so that the comparisons below look at the text and not at pointers.
        const std::string name = info.operands[i];
        const std::string& value = operands[i];
        // Comes before the test for an empty value because ParseBank refuses an empty string
        // itself, with the text about 1 to 8.
        if (name == "BANK") {
            if (!ParseBank(value, arguments.bank))
                return "BANK must be a number from 1 to 8, not '" + value + "'";
        } else if (value.empty()) {
            return name + " must not be empty";
        } else if (name == "ID") {
            // The order matters: the value is known not to be empty, then must be all digits and
            // at most nine of them, and only then is converted. The largest, 999999999, fits a
            // 32-bit long, so std::stol cannot throw. "0" fails the last test, while "007" is
            // accepted as 7.
            if (value.find_first_not_of("0123456789") != std::string::npos || value.size() > 9 ||
                std::stol(value) < 1)
                return "ID must be a number that 'bevra-bank history' lists, not '" + value + "'";
            arguments.id = std::stol(value);
        } else if (name == "DIR") {
            arguments.folder = value;
        } else if (name == "B") {
            arguments.other = value;
        } else {
            // Takes every name not handled above: FILE, and the A of diff.
            arguments.file = value;
        }
    }
    return std::string();
}

} // namespace

std::string ParseArguments(const std::vector<std::string>& args, Arguments& arguments) {
    // Clears what an earlier call left behind. After an error the fields parsed so far remain set,
    // so they count only when the returned string is empty.
    arguments = Arguments();
    size_t next = 0;
    const std::string globalError = ParseGlobal(args, next, arguments);
    if (!globalError.empty())
        return globalError;
    // "--help" alone is a success with the command still kNone, for which HelpText gives the
    // overview.
    if (next >= args.size())
        return arguments.help ? std::string() : "missing subcommand";
    // Has to come before FindCommand, which would call "library" unknown. Its parser gets `json`
    // and `help` by reference, so these two flags are found in the same place for every
    // subcommand.
    if (args[next] == "library") {
        arguments.command = Command::kLibrary;
        return ParseLibraryArguments(args, next + 1, arguments.library, arguments.json,
                                     arguments.help);
    }
    const CommandInfo* info = FindCommand(args[next]);
    if (!info)
        return "unknown subcommand '" + args[next] + "'";
    // Set before the options are parsed, so --help after a subcommand leaves the command whose
    // help is wanted.
    arguments.command = info->command;
    std::vector<std::string> operands;
    // Option errors come before operand errors: "get --foo" reports the option and not the missing
    // BANK and FILE.
    const std::string optionError = ParseCommandOptions(args, next + 1, *info, arguments, operands);
    if (!optionError.empty())
        return optionError;
    // A Send's only output is its outcome; the preview has a form for scripts.
    if (arguments.command == Command::kSend && arguments.json && !arguments.dryRun)
        return "--json needs --dry-run for send";
    // Help needs no operands.
    if (arguments.help)
        return std::string();
    return ParseOperands(operands, *info, arguments);
}

namespace {

// The help without a subcommand: every subcommand and the global options.
std::string OverviewText() {
    // The literals join into one string, so each line needs its own \n. The text is written by
    // hand apart from the Commands() table; a new subcommand or option has to be added in both.
    return "Usage: bevra-bank [--in NAME] [--out NAME] SUBCOMMAND [ARGUMENTS]\n"
           "The bank jobs of Bevra Manager without a window.\n"
           "\n"
           "Subcommands:\n"
           "  ports                  the MIDI inputs and outputs\n"
           "  ping                   the handshake with the drum\n"
           "  get BANK FILE          Get Bank: BANK (1 to 8) into the archive FILE\n"
           "  send FILE BANK         Send Bank: the archive FILE into BANK [--verify]\n"
           "                         [--dry-run: only show what it would change]\n"
           "  backup DIR             all 8 banks into DIR\n"
           "  inspect FILE           the programs of an archive (no MIDI)\n"
           "  verify FILE            whether Send Bank would accept an archive (no MIDI)\n"
           "  show FILE              the 50 slots of an archive (no MIDI)\n"
           "  diff A B               two banks slot by slot: archives, history:ID or\n"
           "                         drum:BANK\n"
           "  history                the bank history: banks kept before they were\n"
           "                         overwritten, and every bank fetched (no MIDI)\n"
           "  restore ID             a bank of the history back into its bank\n"
           "  library ...            the program library: import, list, where, name,\n"
           "                         tag, bank (no MIDI; 'library --help')\n"
           "\n"
           "Options before the subcommand:\n"
           "  --in NAME, --out NAME  the MIDI input and output, named as 'ports' lists\n"
           "                         them (default: those stored by Bevra Manager)\n"
           "  --help                 this text; 'bevra-bank SUBCOMMAND --help' for one\n"
           "  --version              the program's version\n"
           "\n"
           "Bank jobs (get, send, backup, restore) take the drum for themselves: a job\n"
           "on a drum that another job uses does not start, unless --wait N lets it wait\n"
           "up to N seconds for the drum.\n"
           "\n"
           "Exit codes: 0 done, 1 failed, 2 usage, 3 no reply from the drum or no MIDI\n"
           "device, 4 the drum is in use by another bank job.\n";
}

} // namespace

// There is no default label, so compilers that check switches over an enum can warn when a new
// Command has no case.
std::string HelpText(Command command) {
    switch (command) {
    case Command::kNone:
        break;
    case Command::kPorts:
        return "Usage: bevra-bank [--in NAME] [--out NAME] ports [--json]\n"
               "Lists the MIDI inputs and outputs as the MIDI setup of Bevra Manager lists\n"
               "them. '*' marks the stored ones, '>' those chosen with --in and --out.\n";
    case Command::kPing:
        return "Usage: bevra-bank [--in NAME] [--out NAME] ping [--json] [--wait N]\n"
               "Runs the handshake with the drum and prints its versions and whether it is\n"
               "accepted. Exit code 0 only when it is. --wait N waits up to N seconds for\n"
               "the drum's ports to appear (a drum being switched on).\n";
    case Command::kGet:
        return "Usage: bevra-bank [--in NAME] [--out NAME] get BANK FILE [--wait N]\n"
               "Fetches the 50 programs of BANK (1 to 8) into the bank archive FILE, as\n"
               "Get Bank From Drum does (\".vx4_bank\" is added to a FILE without\n"
               "extension), and keeps a copy in the bank history. Ctrl+C cancels: no\n"
               "archive is written.\n";
    // Two usage lines, because ParseArguments accepts --json for send only together with
    // --dry-run.
    case Command::kSend:
        return "Usage: bevra-bank [--in NAME] [--out NAME] send FILE BANK [--verify] "
               "[--no-history] [--wait N]\n"
               "       bevra-bank [--in NAME] [--out NAME] send FILE BANK --dry-run [--json]\n"
               "Checks the bank archive FILE and sends its programs to BANK (1 to 8), as\n"
               "Send Bank To Drum does. BANK is first fetched into the bank history, so\n"
               "that 'bevra-bank restore' can bring it back; if that fails, nothing is sent.\n"
               "  --verify      then fetch BANK back and compare every program of FILE (data\n"
               "                and attribute) with its slot; each slot that differs is\n"
               "                reported.\n"
               "  --no-history  send without keeping a copy of BANK first.\n"
               "  --dry-run     only fetch BANK and show what the Send would do: which\n"
               "                slots change, which hold the same program already (they\n"
               "                are not sent again), which get a program where there was\n"
               "                none, which keep what they hold. Nothing is written.\n";
    case Command::kHistory:
        return "Usage: bevra-bank history [--json]\n"
               "Lists the bank history, newest first: every bank fetched by Get Bank and\n"
               "every bank as it was before a Send Bank or a restore. No MIDI.\n";
    case Command::kRestore:
        return "Usage: bevra-bank [--in NAME] [--out NAME] restore ID [--wait N]\n"
               "Sends history entry ID (see 'bevra-bank history') back into the bank it\n"
               "came from, keeping a copy of that bank first.\n";
    case Command::kBackup:
        return "Usage: bevra-bank [--in NAME] [--out NAME] backup DIR [--wait N]\n"
               "Fetches all 8 banks into DIR (made when missing) as \"Bank 1.vx4_bank\" to\n"
               "\"Bank 8.vx4_bank\", each also kept in the bank history. A bank whose slots\n"
               "are all empty has no archive and is reported as empty. A bank that fails\n"
               "is named and the others are still fetched; exit code 3 when any failed.\n";
    case Command::kInspect:
        return "Usage: bevra-bank inspect [--json] FILE\n"
               "Lists the programs of the bank archive FILE (slot, size, attribute, the\n"
               "file's checksum) and says whether Send Bank would accept it. No MIDI.\n";
    // The size limit is written out in this text and does not follow the constant that the code
    // uses.
    case Command::kShow:
        return "Usage: bevra-bank show [--json] FILE\n"
               "Shows the 50 slots of the bank archive FILE: each program's size, attribute\n"
               "and fingerprint (the first 8 hex digits of the SHA-256 of its data), and\n"
               "'too large' where Send Bank cannot send it (over 245 bytes). No MIDI.\n";
    case Command::kDiff:
        return "Usage: bevra-bank [--in NAME] [--out NAME] diff [--json] [--wait N] A B\n"
               "Compares two banks slot by slot. A and B are bank archives, 'history:ID'\n"
               "(an entry of 'bevra-bank history') or 'drum:BANK' (BANK 1 to 8, fetched\n"
               "from the drum without keeping a copy). Each slot is same, different, left\n"
               "only, right only or empty; the last line counts them. Exit code 0 when\n"
               "both banks could be read, whatever they hold.\n";
    // Kept with the library's own parser, so its options and their help can change without
    // touching this switch.
    case Command::kLibrary:
        return LibraryHelpText();
    case Command::kVerify:
        return "Usage: bevra-bank verify [--json] FILE\n"
               "Checks the bank archive FILE as Send Bank does, without MIDI. Exit code 0\n"
               "when Send Bank would accept it, else 1 with Send Bank's text.\n";
    }
    // Reached by kNone, and by any value that has no case above.
    return OverviewText();
}

} // namespace Cli
