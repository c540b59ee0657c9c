#pragma once
// The subcommands of bevra-bank. Results go to stdout, errors to stderr with the
// window's texts; each returns the tool's exit code.
#include "cli/arguments.h"

namespace Cli {

class CConsoleProgress;

// Runs the parsed command line; needs wx initialised, the settings store set and
// an active event loop.
int RunCommand(const Arguments& arguments, CConsoleProgress& progress);

} // namespace Cli
