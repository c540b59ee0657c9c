#pragma once
// Command line of the drum emulator: how the emulated drum behaves.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pexa/bank/bank_numbers.h"

namespace Emulator {

// An unrequested reply that the drum adds to test the manager's handling.
enum class ExtraReply {
    None,
    Spec,     // a second version-spec reply right after the first
    Protocol, // a second protocol list right after the first
};

struct Options {
    bool silent = false; // answer nothing
    bool dump = true;    // list the program dump protocol (8)
    int dumpVersion = 3; // the version given for protocol 8
    int delayMs = 0;     // wait this long before every reply
    ExtraReply extra = ExtraReply::None;
    std::string name = "Bevra Drum"; // client name of the virtual ports
    std::string api;                 // "jack", "alsa" or empty for the running service

    // Program memory and the program dump protocol.
    uint32_t seed = 1;    // seeds the memory unless `programs` is given
    std::string programs; // folder of program files to start from
    bool empty = false;   // start with every slot empty
    // The result code acknowledging a program sent to bank index n.
    std::array<int, Pexa::Bank::kBankCount> bankResult{};
    int silentAfter = -1; // answer only this many program frames (-1: no limit)
    bool din = false;     // pace both directions at 31,250 baud
    // A bad link, each a percentage of frames, drawn from `faultSeed`.
    int loseRequests = 0;   // requests that never arrive (nothing answered or stored)
    int loseReplies = 0;    // replies that never arrive (a sent program is stored)
    int corruptReplies = 0; // replies with a damaged byte: they fail their checksum
    int strayReplies = 0;   // program dump requests followed by a reply for another slot
    uint32_t faultSeed = 1;
    std::string saveFolder; // write the memory as program files here on exit
    std::string listing;    // write a listing of the memory here on exit ("-": stdout)
    bool help = false;
};

// Fills `options` from the arguments (without the program name). Returns an
// empty string on success, else a one-line reason.
std::string ParseOptions(const std::vector<std::string>& args, Options& options);

std::string Usage();

} // namespace Emulator
