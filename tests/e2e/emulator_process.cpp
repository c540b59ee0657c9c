/*
 * Spawns the emulator with its output in a log file and follows it only through that file and its
 * process id. Start() picks a fresh client name and Restart() keeps the old one; both stop a
 * running child first, then call Launch(), which polls the log for the ready line. A positive pid
 * means a child not yet reaped, which Stop() relies on. The log is read afresh at each call, so
 * tests can poll it while the emulator runs.
 */
#include "tests/e2e/emulator_process.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace E2E {

namespace {

int counter = 0;

} // namespace

bool CEmulatorProcess::Start(const std::vector<std::string>& args) {
    Stop();
    // Unique per process and start, so that no stale client is picked up.
    name = "Bevra Drum " + std::to_string(getpid()) + "-" + std::to_string(++counter);
    return Launch(args);
}

bool CEmulatorProcess::Restart(const std::vector<std::string>& args) {
    Stop();
    // Only the log's number moves on: the client keeps its name but writes a new file, so the
    // earlier log survives.
    ++counter;
    return Launch(args);
}

bool CEmulatorProcess::Launch(const std::vector<std::string>& args) {
    logPath = std::string(BEVRA_E2E_LOG_DIR) + "/emulator-" + std::to_string(getpid()) + "-" +
              std::to_string(counter) + ".log";

    std::vector<std::string> all = {BEVRA_EMULATOR_PATH, "--name", name};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        pid = -1;
        return false;
    }
    // The emulator prints "ready" once both ports exist.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < end) {
        if (ReadLog().find("\nready\n") != std::string::npos)
            return true;
        int status = 0;
        // An early exit is reaped here, so pid must be cleared, or Stop() would signal an id that
        // is no longer this child's.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // After a time-out pid stays set, so a later Stop() still ends the child.
    return false;
}

int CEmulatorProcess::Stop() {
    if (pid <= 0)
        return -1;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    // A child ended by a signal is reported as in a shell: 128 + 15 = 143 for SIGTERM.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string CEmulatorProcess::ReadLog() const {
    std::ifstream in(logPath);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> CEmulatorProcess::Frames(const std::string& prefix) const {
    std::vector<std::string> frames;
    std::istringstream lines(ReadLog());
    std::string line;
    while (std::getline(lines, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            frames.push_back(line.substr(prefix.size()));
    return frames;
}

} // namespace E2E
