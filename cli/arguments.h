#pragma once
// The command line of bevra-bank: global options, one subcommand and its
// arguments. Parsing only; nothing here touches MIDI or files.
#include <optional>
#include <string>
#include <vector>

#include "cli/library_arguments.h"

namespace Cli {

// Exit codes of the tool.
enum ExitCode : int {
    kExitDone = 0,
    kExitFailed = 1,
    kExitUsage = 2,
    kExitNoReply = 3,  // no reply from the drum, or no MIDI device
    kExitDrumBusy = 4, // another bank job holds the drum
};

enum class Command {
    kNone,
    kPorts,
    kPing,
    kGet,
    kSend,
    kBackup,
    kInspect,
    kVerify,
    kHistory,
    kRestore,
    kShow,
    kDiff,
    kLibrary,
};

struct Arguments {
    Command command = Command::kNone;
    bool help = false;                // --help: the help of `command` (or the tool's)
    std::optional<std::string> input; // --in NAME, before the subcommand
    std::optional<std::string> output;
    bool json = false;      // ports, ping, inspect, verify, history, show, diff, send --dry-run
    bool verify = false;    // send
    bool noHistory = false; // send: no copy of the bank first
    bool dryRun = false;    // send: read the bank and show what a Send would change
    // ping --wait N: how long to wait for the drum's ports; get, send, backup and
    // restore: how long to wait for a drum that another bank job holds.
    int waitSeconds = 0;
    long id = 0;        // restore: the history entry
    int bank = -1;      // bank index 0 to 7 (given as 1 to 8)
    std::string file;   // the bank archive of get, send, inspect, verify, show; diff's A
    std::string other;  // diff's B
    std::string folder; // the folder of backup
    LibraryArguments library;
};

// Fills `arguments` from the command line without the program name. Returns an
// empty string on success, else a one-line reason (exit code kExitUsage).
std::string ParseArguments(const std::vector<std::string>& args, Arguments& arguments);

// The help of one subcommand, or of the whole tool for Command::kNone.
std::string HelpText(Command command);

} // namespace Cli
