#pragma once
// The command line of `bevra-bank library ...`: parsing only.
#include <string>
#include <vector>

namespace Cli {

enum class LibraryCommand { kNone, kImport, kList, kWhere, kName, kTag, kBank };

struct LibraryArguments {
    LibraryCommand command = LibraryCommand::kNone;
    std::vector<std::string> paths;        // import: files and folders
    std::string search;                    // list --search
    std::string tag;                       // list --tag
    bool onDrum = false;                   // list --on-drum
    bool notOnDrum = false;                // list --not-on-drum
    std::string fingerprint;               // where, name, tag
    std::string name;                      // name
    std::vector<std::string> tags;         // tag
    std::string file;                      // bank: the bank file to write
    std::vector<std::string> fingerprints; // bank: its programs, slot 1 first
};

// The arguments after "library": `args` from index `next`. Returns an empty string
// on success, else a one-line reason. `json` and `help` are the tool's flags.
std::string ParseLibraryArguments(const std::vector<std::string>& args, size_t next,
                                  LibraryArguments& library, bool& json, bool& help);

// The help of `bevra-bank library`.
std::string LibraryHelpText();

} // namespace Cli
