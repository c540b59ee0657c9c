/*
 * Spawns the tool with its two output streams redirected to files, so that large output cannot
 * stall it as a full pipe would. The methods share pid, which is above zero only while a started
 * child has not been reaped. Start sets it along with the two paths, Wait polls until the child is
 * gone and then reads the files, and the destructor kills and reaps a child that Wait did not
 * collect. Each kill is guarded by pid > 0, because kill with -1 would signal every process this
 * user may signal.
 */
#include "tests/cli/tool_process.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace CliTest {

namespace {

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> MergeEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // The '=' stays in the key so that only whole names match: an extra HOME=/tmp drops
        // HOME=/root but leaves HOMEDIR=/x.
        const std::string key = text.substr(0, text.find('=') + 1);
        bool replaced = false;
        for (const std::string& e : extra)
            replaced = replaced || e.compare(0, key.size(), key) == 0;
        if (!replaced)
            merged.push_back(text);
    }
    merged.insert(merged.end(), extra.begin(), extra.end());
    return merged;
}

} // namespace

CToolProcess::~CToolProcess() {
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

bool CToolProcess::Start(const std::vector<std::string>& args,
                         const std::vector<std::string>& environment,
                         const std::filesystem::path& folder) {
    // Shared by all objects, so runs into one folder get tool-1, tool-2 and so on and do not
    // overwrite each other's output.
    static int counter = 0;
    const std::string stem = "tool-" + std::to_string(++counter);
    outPath = folder / (stem + ".out");
    errPath = folder / (stem + ".err");

    std::vector<std::string> all = {BEVRA_BANK_TOOL_PATH};
    all.insert(all.end(), args.begin(), args.end());
    // argv and envp only point into the strings of all and env, which must stay unchanged until
    // posix_spawn returns.
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = MergeEnvironment(environment);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // After a failed spawn the content of pid is unspecified, so it is set back to the no-child
    // value.
    if (rc != 0)
        pid = -1;
    return rc == 0;
}

ToolResult CToolProcess::Wait(std::chrono::milliseconds deadline) {
    ToolResult result;
    const auto end = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    while (pid > 0) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            result.finished = true;
            // A tool ended by a signal is reported as a shell does it: SIGINT, number 2, gives
            // 130.
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            pid = -1;
        } else if (std::chrono::steady_clock::now() >= end) {
            kill(pid, SIGKILL);
            // Reaps the killed tool; its status is dropped, so exitCode stays -1.
            waitpid(pid, nullptr, 0);
            pid = -1;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}

void CToolProcess::Interrupt() const {
    Signal(SIGINT);
}

void CToolProcess::Signal(int signalNumber) const {
    if (pid > 0)
        kill(pid, signalNumber);
}

// Also works while the tool runs and then gives what it has written so far.
std::string CToolProcess::ReadErr() const {
    return ReadFile(errPath);
}

ToolResult RunTool(const std::vector<std::string>& args,
                   const std::vector<std::string>& environment, const std::filesystem::path& folder,
                   std::chrono::milliseconds deadline) {
    CToolProcess tool;
    if (!tool.Start(args, environment, folder))
        return ToolResult();
    return tool.Wait(deadline);
}

} // namespace CliTest
