#pragma once
// Runs bevra-drum-emulator as a child process for a test, with its log (the
// frames it receives and sends, in hex) in a file of its own.
#include <string>
#include <sys/types.h>
#include <vector>

namespace E2E {

class CEmulatorProcess {
public:
    CEmulatorProcess() = default;
    ~CEmulatorProcess() { Stop(); }
    CEmulatorProcess(const CEmulatorProcess&) = delete;
    CEmulatorProcess& operator=(const CEmulatorProcess&) = delete;

    // Starts the emulator with a client name of its own plus `args` and waits
    // until its ports are up; false (with the log kept) when it did not come up.
    bool Start(const std::vector<std::string>& args);
    // SIGTERM, then waits for the exit; returns the exit status (-1 when not running).
    int Stop();
    // Starts it again under the same client name (the same device names), as a
    // drum switched off and on; its log starts anew.
    bool Restart(const std::vector<std::string>& args);

    // The client name the emulator runs under, and the device names the
    // manager lists for it.
    const std::string& GetName() const { return name; }
    std::string GetInputDevice() const { return name + ":MIDI Out"; }
    std::string GetOutputDevice() const { return name + " In:MIDI In"; }

    std::string ReadLog() const;
    // Lines of the log that start with `prefix` ("recv " or "send "), prefix removed.
    std::vector<std::string> Frames(const std::string& prefix) const;

private:
    bool Launch(const std::vector<std::string>& args);

    pid_t pid = -1;
    std::string name;
    std::string logPath;
};

} // namespace E2E
