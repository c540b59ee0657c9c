// bevra-drum-emulator: plays the drum's side of the control and program dump
// protocols on two virtual MIDI ports, so that Bevra Manager can be tried
// without a drum.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>
#include <wx/init.h>
#include <wx/log.h>

#include "emulator/drum.h"
#include "emulator/hex.h"
#include "emulator/options.h"
#include "emulator/scheduler.h"
#include "emulator/virtual_ports.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void OnSignal(int) {
    stopRequested = 1;
}

void InstallSignalHandlers() {
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed pipe on stdout must not kill us before the ports are closed.
    signal(SIGPIPE, SIG_IGN);
}

void PrintFrame(const char* direction, const std::vector<uint8_t>& bytes) {
    std::printf("%s %s\n", direction, Emulator::ToHex(bytes).c_str());
    std::fflush(stdout);
}

bool WriteListing(const std::string& path, const std::string& text) {
    if (path == "-") {
        std::fputs(text.c_str(), stdout);
        return true;
    }
    std::FILE* file = std::fopen(path.c_str(), "w");
    const bool written = file != nullptr && std::fputs(text.c_str(), file) >= 0;
    if (file != nullptr && std::fclose(file) != 0)
        return false;
    if (!written)
        std::fprintf(stderr, "bevra-drum-emulator: cannot write the listing '%s'\n", path.c_str());
    return written;
}

// Answers the manager until a signal asks to stop, each reply after the
// configured delay.
void Serve(Emulator::CVirtualPorts& ports, Emulator::CDrum& drum,
           const Emulator::Options& options) {
    Emulator::CScheduler scheduler;
    using Clock = std::chrono::steady_clock;
    // With --din both directions cross a cable at 31,250 baud: a request is
    // answered only once all its bytes have arrived, and a reply leaves once
    // all its bytes have crossed the line back.
    Emulator::CDinLine lineIn;
    Emulator::CDinLine lineOut;
    while (!stopRequested) {
        // Short waits keep the signal flag and due replies responsive.
        auto wait = std::chrono::milliseconds(50);
        const auto untilDue = scheduler.TimeToNext(Clock::now());
        if (untilDue && *untilDue < wait)
            wait = *untilDue;

        std::vector<uint8_t> message;
        if (ports.Receive(message, wait)) {
            PrintFrame("recv", message);
            auto arrived = Clock::now();
            if (options.din)
                arrived = lineIn.Carry(arrived, message.size());
            std::vector<std::vector<uint8_t>> replies;
            drum.OnMessage(message, replies);
            for (auto& reply : replies) {
                auto due = arrived + std::chrono::milliseconds(options.delayMs);
                if (options.din)
                    due = lineOut.Carry(due, reply.size());
                scheduler.Add(due, std::move(reply));
            }
        }
        for (const auto& frame : scheduler.TakeDue(Clock::now())) {
            PrintFrame("send", frame);
            if (!ports.Send(frame))
                std::fprintf(stderr, "bevra-drum-emulator: sending failed\n");
        }
    }
}

// Writes what --save and --listing ask for; the exit status: 1 when any failed.
int WriteResults(Emulator::CDrum& drum, const Emulator::Options& options) {
    int status = 0;
    if (!options.saveFolder.empty()) {
        const std::string saveError = drum.GetMemory().Save(options.saveFolder);
        if (!saveError.empty()) {
            std::fprintf(stderr, "bevra-drum-emulator: %s\n", saveError.c_str());
            status = 1;
        }
    }
    if (!options.listing.empty() && !WriteListing(options.listing, drum.GetMemory().Listing()))
        status = 1;
    return status;
}

} // namespace

int main(int argc, char** argv) {
    Emulator::Options options;
    const std::string error =
        Emulator::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options);
    if (!error.empty()) {
        std::fprintf(stderr, "bevra-drum-emulator: %s\n\n%s", error.c_str(),
                     Emulator::Usage().c_str());
        return 2;
    }
    if (options.help) {
        std::printf("%s", Emulator::Usage().c_str());
        return 0;
    }
    InstallSignalHandlers();
    wxInitializer wx;
    wxLogNull quiet; // the MIDI layer's diagnostics are for the manager's developers

    Emulator::CVirtualPorts ports;
    const std::string openError = ports.Open(options.name, options.api);
    if (!openError.empty()) {
        std::fprintf(stderr, "bevra-drum-emulator: cannot open MIDI ports: %s\n",
                     openError.c_str());
        return 1;
    }
    std::printf("ports on %s: manager's MIDI in \"%s:MIDI Out\", MIDI out \"%s In:MIDI In\"\n",
                ports.GetApi().c_str(), options.name.c_str(), options.name.c_str());
    std::printf("ready\n");
    std::fflush(stdout);

    Emulator::CDrum drum(options);
    // "fault lost-reply F0 ...": a test shows from the log that its fault struck.
    drum.SetFaultLog([](const char* kind, const std::vector<uint8_t>& frame) {
        PrintFrame(("fault " + std::string(kind)).c_str(), frame);
    });
    if (!options.programs.empty()) {
        const std::string loadError = drum.GetMemory().Load(options.programs);
        if (!loadError.empty()) {
            std::fprintf(stderr, "bevra-drum-emulator: %s\n", loadError.c_str());
            ports.Close();
            return 1;
        }
    }
    Serve(ports, drum, options);
    ports.Close();
    const int status = WriteResults(drum, options);
    std::printf("stopped\n");
    std::fflush(stdout);
    return status;
}
