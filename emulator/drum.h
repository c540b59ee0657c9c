#pragma once
// The emulated drum: answers the manager's handshake (control protocol) and
// its program dump frames the way the options say, from and into its program
// memory. Frames are read and written with the same framework the manager
// uses. It runs anywhere a System Exclusive message can be handed to
// OnMessage: the emulator's virtual ports, or a test's in-process MIDI service.
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "emulator/options.h"
#include "emulator/program_memory.h"

namespace Emulator {

class CDrumPort;
class CDrumCtrl;
class CDrumProgDump;

class CDrum {
public:
    // The memory starts empty with `options.empty`, else seeded from
    // `options.seed`; `options.programs` is not read here (see Load).
    explicit CDrum(const Options& options);
    ~CDrum();
    CDrum(const CDrum&) = delete;
    CDrum& operator=(const CDrum&) = delete;

    // Takes one received System Exclusive message and appends the frames to
    // send in reply, in order. Frames that fail the frame check or that the
    // drum does not answer add nothing.
    void OnMessage(const std::vector<uint8_t>& message, std::vector<std::vector<uint8_t>>& replies);

    // The program memory: read it to know what the drum will send, fill it
    // before a test, compare it after one. Programs the drum receives are
    // stored here as they arrive.
    CProgramMemory& GetMemory() { return memory; }
    const CProgramMemory& GetMemory() const { return memory; }
    // Program dump frames answered so far (counted against --silent-after).
    int GetProgramFrames() const;

    // The link's faults that struck so far, so that a test can show that the
    // fault it is about happened.
    struct Faults {
        int lostRequests = 0;
        int lostReplies = 0;
        int corruptedReplies = 0;
        int strayReplies = 0;
    };
    const Faults& GetFaults() const { return struck; }
    // Called with each fault as it strikes: its kind ("lost-request",
    // "lost-reply", "corrupted-reply", "stray-reply") and the frame it struck.
    using FaultLog = std::function<void(const char* kind, const std::vector<uint8_t>& frame)>;
    void SetFaultLog(FaultLog log) { faultLog = std::move(log); }

private:
    // Whether a fault of `percent` strikes this frame.
    bool Strikes(int percent);
    void Note(int& count, const char* kind, const std::vector<uint8_t>& frame);

    Options options;
    std::mt19937 faults;
    Faults struck;
    FaultLog faultLog;
    std::unique_ptr<CDrumPort> port;
    std::unique_ptr<CDrumCtrl> ctrl;
    CProgramMemory memory;
    std::unique_ptr<CDrumProgDump> progDump;
};

} // namespace Emulator
