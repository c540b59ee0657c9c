#pragma once
// Runs bevra-bank as a child process for a test: its standard output and error
// go to files, its exit code is collected with a deadline.
#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace CliTest {

struct ToolResult {
    bool finished = false; // false: killed at the deadline
    int exitCode = -1;
    std::string out;
    std::string err;
};

class CToolProcess {
public:
    CToolProcess() = default;
    // Kills a tool that is still running.
    ~CToolProcess();
    CToolProcess(const CToolProcess&) = delete;
    CToolProcess& operator=(const CToolProcess&) = delete;

    // Starts the tool with `args`; `environment` ("NAME=value") is added to or
    // replaces this process's environment. Output goes to files in `folder`.
    bool Start(const std::vector<std::string>& args, const std::vector<std::string>& environment,
               const std::filesystem::path& folder);
    // Waits for the exit; at the deadline the tool is killed and `finished` is false.
    ToolResult Wait(std::chrono::milliseconds deadline);
    void Interrupt() const;
    void Signal(int signalNumber) const;
    std::string ReadErr() const;

private:
    pid_t pid = -1;
    std::filesystem::path outPath;
    std::filesystem::path errPath;
};

// Start and Wait in one.
ToolResult RunTool(const std::vector<std::string>& args,
                   const std::vector<std::string>& environment, const std::filesystem::path& folder,
                   std::chrono::milliseconds deadline = std::chrono::seconds(120));

} // namespace CliTest
