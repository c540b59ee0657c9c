#pragma once
// A JACK server of the test's own (dummy driver) that the test stops and starts
// again. It takes a free name of the project's fixed set bevra-test-1 to
// bevra-test-4 (scripts/services.sh says why the names are fixed) under the same
// lock as the scripts, holds the lock for its whole life so that the name stays
// its own between a stop and a start, and never takes the server the test
// script started (JACK_DEFAULT_SERVER).
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <jack/jack.h>
#include <string>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace BevraTest {

// Ports of this program's own clients on the running JACK server; -1 when no
// server answers.
inline int OwnPortCount() {
    jack_client_t* client = jack_client_open("Bevra Test Probe", JackNoStartServer, nullptr);
    if (client == nullptr)
        return -1;
    const char** ports = jack_get_ports(client, "^Bevra Manager (In|Out)", nullptr, 0);
    int count = 0;
    for (; ports != nullptr && ports[count] != nullptr; ++count) {
    }
    jack_free(ports);
    jack_client_close(client);
    return count;
}

class CPrivateJackServer {
public:
    CPrivateJackServer() = default;
    ~CPrivateJackServer() {
        Stop();
        if (lockFd >= 0)
            close(lockFd);
    }
    CPrivateJackServer(const CPrivateJackServer&) = delete;
    CPrivateJackServer& operator=(const CPrivateJackServer&) = delete;

    // Takes a free name; false when all four are in use.
    bool Acquire() {
        const char* scripts = std::getenv("JACK_DEFAULT_SERVER");
        for (int number = 4; number >= 1; --number) {
            const std::string candidate = "bevra-test-" + std::to_string(number);
            if (scripts != nullptr && candidate == scripts)
                continue;
            const std::string lock = "/dev/shm/" + candidate + ".lock";
            const int fd = open(lock.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
            if (fd < 0)
                continue;
            if (flock(fd, LOCK_EX | LOCK_NB) != 0 || IsRunning(candidate)) {
                close(fd);
                continue;
            }
            lockFd = fd;
            name = candidate;
            return true;
        }
        return false;
    }

    const std::string& GetName() const { return name; }

    // Starts the server and waits until it answers; false when it did not.
    bool Start() {
        if (name.empty() || pid > 0)
            return false;
        const std::string log = LogPath();
        pid = fork();
        if (pid == 0) {
            // The server ends with the test, however the test ends.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (std::freopen(log.c_str(), "w", stdout) == nullptr ||
                dup2(fileno(stdout), STDERR_FILENO) < 0)
                _exit(127);
            setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
            execlp("jackd", "jackd", "--no-realtime", "-t", "5000", "-n", name.c_str(), "-d",
                   "dummy", "-r", "48000", "-p", "256", static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid < 0)
            return false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                return false;
            }
            if (IsRunning(name))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Stops the server as a user's audio setup would (SIGTERM); true once it ended.
    bool Stop() {
        if (pid <= 0)
            return true;
        kill(pid, SIGTERM);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (waitpid(pid, nullptr, WNOHANG) != pid) {
            if (std::chrono::steady_clock::now() >= end) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                pid = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid = -1;
        return true;
    }

    std::string LogPath() const {
        const char* dir = std::getenv("BEVRA_LOG_DIR");
        return std::string(dir != nullptr ? dir : "/tmp") + "/jackd-" + name + "-private.log";
    }

private:
    static bool IsRunning(const std::string& server) {
        const std::string command = "jack_wait -s '" + server + "' -c 2>/dev/null";
        std::FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr)
            return false;
        char answer[64] = {};
        const bool read = std::fgets(answer, sizeof answer, pipe) != nullptr;
        pclose(pipe);
        return read && std::string(answer) == "running\n";
    }

    std::string name;
    int lockFd = -1;
    pid_t pid = -1;
};

} // namespace BevraTest
