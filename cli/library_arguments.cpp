/*
 * Turns the words after "library" into a LibraryArguments without touching a file or the library.
 * Options before the subcommand are read first, then the subcommand is looked up in a table, and
 * one loop sorts the remaining words into options and operands. A switch at the end checks the
 * operands by subcommand and moves them into their fields. Errors travel as returned strings, an
 * empty one meaning success, so a caller must not use the fields after any other answer.
 */
#include "cli/library_arguments.h"

#include "library/library.h"
#include "pexa/bank/bank_numbers.h"

namespace Cli {

namespace {

struct LibraryCommandInfo {
    LibraryCommand command;
    const char* name;
    bool json;
};

// The last column says whether --json is accepted; where it is false, --json ends as an unknown
// option. The names serve both the lookup and the error texts. A new subcommand needs a row here
// and a case in the switch of ParseLibraryArguments.
const LibraryCommandInfo kLibraryCommands[] = {
    {LibraryCommand::kImport, "import", true}, {LibraryCommand::kList, "list", true},
    {LibraryCommand::kWhere, "where", true},   {LibraryCommand::kName, "name", false},
    {LibraryCommand::kTag, "tag", false},      {LibraryCommand::kBank, "bank", false},
};

// An empty string and a lone "-" count as operands. "--" counts as an option, so the argument loop
// has to test for it by itself.
bool IsOption(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-';
}

// Checks the form alone and throws the parsed parts away: the text is handed on as typed, and
// whether a program fits it is found out when the command runs.
std::string CheckFingerprint(const std::string& text) {
    std::string prefix;
    bool hasAttribute = false;
    if (Library::ParseFingerprint(text, prefix, nullptr, hasAttribute))
        return std::string();
    return "FINGERPRINT must be 8 to 64 hex digits (as 'bevra-bank show' prints them), "
           "optionally with @ATTRIBUTE, not '" +
           text + "'";
}

// list's options with a value: "--tag X" or "--tag=X".
bool TakeValue(const std::vector<std::string>& args, size_t& next, const char* option,
               std::string& value, std::string& error) {
    const std::string& arg = args[next];
    const std::string name(option);
    if (arg == name) {
        if (next + 1 >= args.size()) {
            // True in spite of the error: the option was recognised, so the caller has to look at
            // `error` before going on.
            error = name + " needs a value";
            return true;
        }
        // Moves the caller's index onto the value, so that its loop steps past both words. The
        // value is taken whatever it looks like: "--tag --json" searches for the tag "--json".
        value = args[++next];
        return true;
    }
    // The "=" belongs to the comparison, so "--tags" does not pass for "--tag". For "--tag=X" the
    // name has 5 characters and the value starts at 6; "--tag=" gives an empty value without an
    // error.
    if (arg.rfind(name + "=", 0) == 0) {
        value = arg.substr(name.size() + 1);
        return true;
    }
    return false;
}

std::string Need(const LibraryCommandInfo& info, const char* what) {
    return std::string("library ") + info.name + " is missing an argument: " + what;
}

} // namespace

std::string ParseLibraryArguments(const std::vector<std::string>& args, size_t next,
                                  LibraryArguments& library, bool& json, bool& help) {
    // A struct used before keeps nothing from its last use. `json` and `help` are not reset, as
    // the code below can only turn them on: the caller sets their starting values.
    library = LibraryArguments();
    for (; next < args.size() && IsOption(args[next]); ++next) {
        if (args[next] != "--help" && args[next] != "-h")
            return "unknown option '" + args[next] + "' for library";
        help = true;
    }
    // "library --help" alone is complete and succeeds with the command left at kNone, so the
    // caller has to look at `help` before it runs anything.
    if (next >= args.size())
        return help ? std::string()
                    : "library needs a subcommand: import, list, where, name, "
                      "tag or bank";
    const LibraryCommandInfo* info = nullptr;
    for (const LibraryCommandInfo& candidate : kLibraryCommands)
        if (args[next] == candidate.name)
            info = &candidate;
    if (!info)
        return "unknown library subcommand '" + args[next] + "'";
    library.command = info->command;

    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (++next; next < args.size(); ++next) {
        const std::string& arg = args[next];
        std::string error;
        // Tested first, so that after "--" even words with a dash are operands: "import -- --json"
        // imports the path "--json". A second "--" is an operand as well.
        if (optionsEnded || !IsOption(arg)) {
            operands.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--json" && info->json) {
            json = true;
        } else if (info->command == LibraryCommand::kList && arg == "--on-drum") {
            library.onDrum = true;
        } else if (info->command == LibraryCommand::kList && arg == "--not-on-drum") {
            // The command is compared before TakeValue is called, because TakeValue may move
            // `next`. `arg` still refers to the option afterwards, since `args` itself does not
            // change.
            library.notOnDrum = true;
        } else if (info->command == LibraryCommand::kList &&
                   (TakeValue(args, next, "--search", library.search, error) ||
                    TakeValue(args, next, "--tag", library.tag, error))) {
            if (!error.empty())
                return error;
        } else {
            return "unknown option '" + arg + "' for library " + info->name;
        }
    }
    // Stands before the operand checks so that "library bank --help" works without OUT. An unknown
    // option has already returned by now, so it wins over help.
    if (help)
        return std::string();
    if (library.onDrum && library.notOnDrum)
        return "--on-drum and --not-on-drum exclude each other";

    // From here on the operand counts are settled, and the commands index and use these fields
    // without checking them again.
    switch (info->command) {
    case LibraryCommand::kImport:
        if (operands.empty())
            return Need(*info, "PATH");
        for (const std::string& path : operands)
            if (path.empty())
                return "PATH must not be empty";
        library.paths = operands;
        return std::string();
    case LibraryCommand::kList:
        if (!operands.empty())
            return "library list takes no arguments (search with --search TEXT)";
        return std::string();
    case LibraryCommand::kWhere:
        if (operands.size() != 1)
            return operands.empty() ? Need(*info, "FINGERPRINT")
                                    : "library where takes one FINGERPRINT";
        library.fingerprint = operands[0];
        return CheckFingerprint(library.fingerprint);
    // NAME may be empty, unlike PATH and OUT: an empty word is an operand, so it counts as the
    // second one and reaches the library, where it takes the name away.
    case LibraryCommand::kName:
        if (operands.size() != 2)
            return operands.size() < 2 ? Need(*info, "FINGERPRINT NAME")
                                       : "library name takes FINGERPRINT and one NAME (quote a "
                                         "name with spaces)";
        library.fingerprint = operands[0];
        library.name = operands[1];
        return CheckFingerprint(library.fingerprint);
    case LibraryCommand::kTag:
        if (operands.size() < 2)
            return Need(*info, "FINGERPRINT TAG...");
        library.fingerprint = operands[0];
        library.tags.assign(operands.begin() + 1, operands.end());
        return CheckFingerprint(library.fingerprint);
    case LibraryCommand::kBank:
        if (operands.size() < 2)
            return Need(*info, "OUT FINGERPRINT...");
        // The first operand is OUT and does not count as a program. The number in the message is
        // written out, so it has to be kept in step with kBankSlots.
        if (operands.size() - 1 > static_cast<size_t>(Pexa::Bank::kBankSlots))
            return "a bank holds at most 50 programs";
        if (operands[0].empty())
            return "OUT must not be empty";
        library.file = operands[0];
        library.fingerprints.assign(operands.begin() + 1, operands.end());
        // The order given is kept, as it becomes the order of the slots. A fingerprint given twice
        // is not refused and fills two slots.
        for (const std::string& fingerprint : library.fingerprints) {
            const std::string error = CheckFingerprint(fingerprint);
            if (!error.empty())
                return error;
        }
        return std::string();
    case LibraryCommand::kNone:
        break;
    }
    return std::string();
}

// Nothing ties this text to the parser: a new option or subcommand has to be added here by hand.
std::string LibraryHelpText() {
    return "Usage: bevra-bank library import [--json] PATH...\n"
           "       bevra-bank library list [--search TEXT] [--tag TAG] [--on-drum | "
           "--not-on-drum] [--json]\n"
           "       bevra-bank library where [--json] FINGERPRINT\n"
           "       bevra-bank library name FINGERPRINT NAME\n"
           "       bevra-bank library tag FINGERPRINT TAG...\n"
           "       bevra-bank library bank OUT FINGERPRINT...\n"
           "The program library: every program Bevra Manager has seen, kept once by its\n"
           "content (data and attribute), with its name, tags and the places it occurs:\n"
           "slots of the drum, of bank files and of the bank history. No MIDI.\n"
           "  import  reads the bank files PATH names; a folder is searched through its\n"
           "          subfolders for *.vx4_bank. Programs held already are not added\n"
           "          again; damaged files are named and passed over.\n"
           "  list    the programs, named ones first; --search finds TEXT in names, tags,\n"
           "          notes and fingerprints; --tag keeps those with TAG; --on-drum those\n"
           "          on the drum as last read or written, --not-on-drum the others.\n"
           "  where   every place a program occurs.\n"
           "  name    names a program (\"\" takes the name away).\n"
           "  tag     gives a program tags.\n"
           "  bank    writes the bank file OUT with the programs given, in slots 1, 2, ...\n"
           "FINGERPRINT is the first 8 or more hex digits of the SHA-256 of a program's\n"
           "data, as 'bevra-bank show' and the bank window show it; two programs that\n"
           "differ only in their attribute are told apart with @ATTRIBUTE (ab12cd34@12).\n"
           "A prefix that fits more than one program is refused with the candidates.\n"
           "The library is library.sqlite in ~/.local/share/bevra-manager.\n";
}

} // namespace Cli
