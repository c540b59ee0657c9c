/*
 * Turns the emulator's command line into an Options record, stopping at the first argument it
 * can't accept and handing back a one-line reason. One loop wraps the current argument in an
 * Option, which splits off an attached value and shares the loop's index, so that fetching a value
 * from the next argument also moves the loop past it. Two group parsers are tried in turn before
 * the loop's own chain of names; both say whether the option was theirs and report a bad value
 * separately. Fields change as arguments are read, so a failure can leave the record partly
 * filled.
 */
#include "emulator/options.h"

#include <cerrno>
#include <cstdlib>

namespace Emulator {

namespace {

// A whole decimal number in [low, high]; false for anything else.
bool ParseInt(const std::string& text, long low, long high, int& value) {
    // strtol reads an empty text as 0 and leaves end on the terminator, so without this test
    // "--delay=" would pass as 0.
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtol sets errno on overflow but doesn't clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    // end must have reached the terminator: "12x" fails at the x, and a text without digits fails
    // because end stays at its start. The errno test catches numbers beyond long, which strtol
    // clamps to its limits.
    if (errno != 0 || *end != '\0' || v < low || v > high)
        return false;
    // Reached only with a number inside the bounds, so the caller's field keeps its value when
    // parsing fails. The cast loses nothing as long as callers pass bounds that fit an int; the
    // largest one used is 2147483647.
    value = static_cast<int>(v);
    return true;
}

// One option as given: its name, and its value after '=' or, for options
// that need one, in the next argument.
struct Option {
    const std::vector<std::string>& args;
    // Refers to the loop counter in ParseOptions; with a copy, the loop would read a consumed
    // value again as an option of its own.
    size_t& index;
    std::string name;
    std::string value;
    // Tells an empty value, given as "--name=", from no value at all; both leave value empty.
    bool hasValue = false;

    Option(const std::vector<std::string>& args_, size_t& index_) : args(args_), index(index_) {
        name = args[index];
        // The first '=' splits, so "--result=3=2" becomes the name --result and the value 3=2. An
        // argument without two leading dashes stays whole.
        const size_t eq = name.find('=');
        if (name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasValue = true;
        }
    }
    // Takes the next argument as the value when none came after '='.
    bool NeedValue() {
        // Makes a second call harmless: once a value is held, the index doesn't move again.
        if (hasValue)
            return true;
        if (index + 1 >= args.size())
            return false;
        // The argument is taken whatever it looks like, so "--delay -5" hands over -5 and the
        // range check refuses it.
        value = args[++index];
        hasValue = true;
        return true;
    }
};

// --result BANK=CODE, or all=CODE for every bank.
std::string ParseBankResult(Option& option, Options& options) {
    const char* const resultError = "--result needs BANK=CODE: a bank from 1 to 8 or "
                                    "'all', a code from 0 to 127";
    const size_t split = option.NeedValue() ? option.value.find('=') : std::string::npos;
    int bank = 0;
    int code = 0;
    // split is tested first because npos + 1 wraps to 0: a lone "5" would then be read whole as
    // the code.
    if (split == std::string::npos || !ParseInt(option.value.substr(split + 1), 0, 127, code))
        return resultError;
    // For "3=2" split is 1, so the bank text is 3 and the code 2, stored under index 2 because
    // bankResult counts banks from 0.
    const std::string bankText = option.value.substr(0, split);
    // Options apply in the order given: "--result all=2 --result 3=0" sets 2 everywhere and then
    // puts bank 3 back to 0, while the reverse order ends with 2 in all banks.
    if (bankText == "all")
        options.bankResult.fill(code);
    else if (ParseInt(bankText, Pexa::Bank::ShownBankNumber(0),
                      Pexa::Bank::ShownBankNumber(Pexa::Bank::kBankCount - 1), bank))
        options.bankResult[Pexa::Bank::BankIndexOfShown(bank)] = code;
    else
        return resultError;
    return std::string();
}

// A seed from 0 to 2147483647.
std::string ParseSeed(Option& option, uint32_t& seed) {
    int value = 0;
    // The upper bound is the largest 32-bit int, because ParseInt delivers an int. Negative
    // numbers are refused, so the cast to uint32_t keeps the value.
    if (!option.NeedValue() || !ParseInt(option.value, 0, 2147483647, value))
        return option.name + " needs a number from 0 to 2147483647";
    seed = static_cast<uint32_t>(value);
    return std::string();
}

// The faults of the link: silence, losses, corruption, strays and DIN pacing.
// False when the option is none of them.
bool ParseFault(Option& option, Options& options, std::string& error) {
    const std::string& arg = option.name;
    // The lower bound of 0 keeps -1, the field's mark for no limit, out of the command line's
    // reach.
    if (arg == "--silent-after") {
        if (!option.NeedValue() || !ParseInt(option.value, 0, 1000000, options.silentAfter))
            error = "--silent-after needs a number of frames from 0 to 1000000";
    } else if (arg == "--lose-requests" || arg == "--lose-replies" || arg == "--corrupt-replies" ||
               arg == "--stray-replies") {
        // Picks the field to fill, so that one range check and one message serve the four
        // percentages. strayReplies is the fallback, so an option added to the condition above
        // needs its own branch here or its value would land there.
        int& share = arg == "--lose-requests"     ? options.loseRequests
                     : arg == "--lose-replies"    ? options.loseReplies
                     : arg == "--corrupt-replies" ? options.corruptReplies
                                                  : options.strayReplies;
        if (!option.NeedValue() || !ParseInt(option.value, 0, 100, share))
            error = arg + " needs a percentage from 0 to 100";
    } else if (arg == "--fault-seed") {
        error = ParseSeed(option, options.faultSeed);
    } else if (arg == "--din") {
        options.din = true;
    } else {
        return false;
    }
    // True means that the option belongs to this group, even when its value was bad; the caller
    // must look at error as well.
    return true;
}

// What the drum's memory holds and what is kept of it at the end. False when
// the option is none of these.
bool ParseMemory(Option& option, Options& options, std::string& error) {
    const std::string& arg = option.name;
    if (arg == "--programs") {
        // An empty name is refused here and for --save and --listing, because main takes an empty
        // string in these fields as the option not being given.
        if (!option.NeedValue() || option.value.empty())
            error = "--programs needs a folder";
        else
            options.programs = option.value;
    } else if (arg == "--empty") {
        options.empty = true;
    } else if (arg == "--result") {
        error = ParseBankResult(option, options);
    } else if (arg == "--save") {
        if (!option.NeedValue() || option.value.empty())
            error = "--save needs a folder";
        else
            options.saveFolder = option.value;
    } else if (arg == "--listing") {
        if (!option.NeedValue() || option.value.empty())
            error = "--listing needs a file name, or '-' for the standard output";
        else
            options.listing = option.value;
    } else {
        return false;
    }
    return true;
}

} // namespace

std::string ParseOptions(const std::vector<std::string>& args, Options& options) {
    for (size_t i = 0; i < args.size(); ++i) {
        Option option(args, i);
        const std::string& arg = option.name;
        std::string error;
        // ParseMemory runs only after ParseFault has declined the option, and a parser that
        // declines leaves error empty.
        if (ParseFault(option, options, error) || ParseMemory(option, options, error)) {
            if (!error.empty())
                return error;
        } else if (arg == "--help" || arg == "-h") {
            // Parsing goes on after --help, so a bad argument later on still returns an error,
            // which main reports in place of the help.
            options.help = true;
        } else if (arg == "--silent") {
            options.silent = true;
        } else if (arg == "--no-dump") {
            options.dump = false;
        } else if (arg == "--dump-version") {
            // 127 is the most that a MIDI data byte can hold.
            if (!option.NeedValue() || !ParseInt(option.value, 0, 127, options.dumpVersion))
                return "--dump-version needs a number from 0 to 127";
        } else if (arg == "--delay") {
            if (!option.NeedValue() || !ParseInt(option.value, 0, 600000, options.delayMs))
                return "--delay needs milliseconds from 0 to 600000";
        } else if (arg == "--extra-reply") {
            // The kind is optional and only accepted after '='.
            if (!option.hasValue || option.value == "spec")
                options.extra = ExtraReply::Spec;
            else if (option.value == "protocol")
                options.extra = ExtraReply::Protocol;
            else
                return "--extra-reply takes 'spec' or 'protocol'";
        } else if (arg == "--name") {
            if (!option.NeedValue() || option.value.empty())
                return "--name needs a non-empty client name";
            options.name = option.value;
        } else if (arg == "--api") {
            if (!option.NeedValue() || (option.value != "jack" && option.value != "alsa"))
                return "--api takes 'jack' or 'alsa'";
            options.api = option.value;
        } else if (arg == "--seed") {
            error = ParseSeed(option, options.seed);
            if (!error.empty())
                return error;
        } else {
            // No value was fetched for this argument, so i still points at it and the message
            // shows it as typed, with any '=' part.
            return "unknown option '" + args[i] + "'";
        }
    }
    return std::string();
}

// main prints this after a parsing error and for --help. The ranges and defaults are plain text
// here, so a change to a limit in the parsers or to an initial value in Options must be repeated
// in it.
std::string Usage() {
    return "Usage: bevra-drum-emulator [options]\n"
           "Plays a Bevra drum on virtual MIDI ports so that Bevra Manager can connect\n"
           "without hardware. Every frame received and sent is printed in hex.\n"
           "\n"
           "  --silent              never reply\n"
           "  --no-dump             leave the program dump protocol (8) out of the list\n"
           "  --dump-version N      give protocol 8 in version N (default 3)\n"
           "  --delay MS            wait MS milliseconds before each reply (default 0)\n"
           "  --extra-reply[=KIND]  add an unrequested reply: 'spec' (default) sends the\n"
           "                        version-spec reply twice, 'protocol' the protocol list\n"
           "  --name NAME           client name of the ports (default \"Bevra Drum\")\n"
           "  --api jack|alsa       MIDI service (default: JACK when a server runs, else ALSA)\n"
           "\n"
           "Program memory (8 banks of 50 slots) and the program dump protocol:\n"
           "  --seed N              fill the memory from seed N (default 1): programs of\n"
           "                        150 to 245 bytes, some empty slots, a few very short\n"
           "  --programs DIR        start from the program files in DIR, laid out as\n"
           "                        \"Bank N/Program NNN.vx4p\" (N 1 to 8, NNN 000 to 049);\n"
           "                        a missing file is an empty slot\n"
           "  --empty               start with every slot empty\n"
           "  --result BANK=CODE    acknowledge programs sent to bank BANK (1 to 8, or\n"
           "                        'all') with result CODE and keep them out of memory;\n"
           "                        2 is \"Memory is protected\" (default 0, stored)\n"
           "  --silent-after N      answer only the first N program dump frames, then\n"
           "                        nothing of that protocol (default: no limit)\n"
           "  --din                 pace both directions to 31,250 baud, as DIN cables do\n"
           "\n"
           "A bad link (each P a percentage from 0 to 100 of the frames, default 0):\n"
           "  --lose-requests P     lose P % of the frames received: nothing is answered\n"
           "                        or stored\n"
           "  --lose-replies P      lose P % of the replies (a program sent is stored)\n"
           "  --corrupt-replies P   damage one byte of P % of the replies, so that they\n"
           "                        fail their checksum\n"
           "  --stray-replies P     after P % of the program dump frames answered, send a\n"
           "                        reply for another slot as well\n"
           "  --fault-seed N        seed of the faults' random draws (default 1)\n"
           "                        each fault that strikes is logged: 'fault KIND FRAME'\n"
           "  --save DIR            on exit, write the memory as program files into DIR\n"
           "                        (same layout as --programs)\n"
           "  --listing FILE        on exit, write one line per slot into FILE ('-' for\n"
           "                        the standard output)\n"
           "  --help                this text\n";
}

} // namespace Emulator
