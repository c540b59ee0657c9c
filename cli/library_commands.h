#pragma once
// `bevra-bank library ...`: the program library from the command line, without
// MIDI. Results go to stdout, errors to stderr; each returns the tool's exit code.
#include "cli/arguments.h"

namespace Cli {

class CConsoleProgress;

int RunLibraryCommand(const Arguments& arguments, CConsoleProgress& progress);

} // namespace Cli
