#pragma once
// A MIDI service of the test's own that the test stops and starts again: a
// JACK server (jackd, dummy driver) or, when the test runs on PipeWire's JACK
// library (pw-jack), a PipeWire of its own as scripts/services.sh starts one.
//
// A jackd takes a free name of the project's fixed set bevra-test-1 to
// bevra-test-4 (scripts/services.sh says why the names are fixed) under the
// same lock as the scripts, holds the lock for its whole life so that the name
// stays its own between a stop and a start, and never takes the server the
// test script started (JACK_DEFAULT_SERVER). A PipeWire has a runtime folder
// of its own; PipeWire's JACK library ignores JACK_DEFAULT_SERVER and follows
// PIPEWIRE_RUNTIME_DIR.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <jack/jack.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace BevraTest {

// Whether this process runs on PipeWire's JACK library.
inline bool OnPipeWire() {
    const char* version = jack_get_version_string();
    return version != nullptr && std::strstr(version, "PipeWire") != nullptr;
}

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

// An environment variable set for the guard's life, then as it was.
class CScopedEnvironment {
public:
    CScopedEnvironment(const char* name_, const std::string& value) : name(name_) {
        if (const char* old = std::getenv(name_))
            previous = old;
        setenv(name_, value.c_str(), 1);
    }
    ~CScopedEnvironment() {
        if (previous)
            setenv(name.c_str(), previous->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    CScopedEnvironment(const CScopedEnvironment&) = delete;
    CScopedEnvironment& operator=(const CScopedEnvironment&) = delete;

private:
    std::string name;
    std::optional<std::string> previous;
};

class CPrivateMidiService {
public:
    CPrivateMidiService() : pipeWire(OnPipeWire()) {}
    ~CPrivateMidiService() {
        Stop();
        if (lockFd >= 0)
            close(lockFd);
        if (pipeWire && !name.empty()) {
            for (const char* file : {"/pipewire-0", "/pipewire-0.lock"})
                unlink((name + file).c_str());
            rmdir(name.c_str());
        }
    }
    CPrivateMidiService(const CPrivateMidiService&) = delete;
    CPrivateMidiService& operator=(const CPrivateMidiService&) = delete;

    // Takes a free JACK server name, or makes PipeWire's runtime folder;
    // false when neither can be had.
    bool Acquire() { return pipeWire ? MakeFolder() : TakeJackName(); }

    // The server's name (jackd) or runtime folder (PipeWire).
    const std::string& GetName() const { return name; }

    // This process, and the programs it starts, use this service while the
    // guard lives.
    std::unique_ptr<CScopedEnvironment> Use() const {
        return std::make_unique<CScopedEnvironment>(
            pipeWire ? "PIPEWIRE_RUNTIME_DIR" : "JACK_DEFAULT_SERVER", name);
    }

    // Starts the server and waits until it answers; false when it did not.
    bool Start() {
        if (name.empty() || pid > 0)
            return false;
        const std::string log = LogPath();
        const std::string config = ConfigFolder();
        pid = fork();
        if (pid == 0) {
            // The server ends with the test, however the test ends.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (std::freopen(log.c_str(), "w", stdout) == nullptr ||
                dup2(fileno(stdout), STDERR_FILENO) < 0)
                _exit(127);
            if (pipeWire) {
                setenv("PIPEWIRE_RUNTIME_DIR", name.c_str(), 1);
                setenv("PIPEWIRE_CONFIG_DIR", config.c_str(), 1);
                execlp("pipewire", "pipewire", static_cast<char*>(nullptr));
            } else {
                setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
                execlp("jackd", "jackd", "--no-realtime", "-t", "5000", "-n", name.c_str(), "-d",
                       "dummy", "-r", "48000", "-p", "256", static_cast<char*>(nullptr));
            }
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
            if (IsRunning())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(pipeWire ? 10 : 50));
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
        const std::string base =
            pipeWire ? "pipewire-" + name.substr(name.rfind('.') + 1) : "jackd-" + name;
        return std::string(dir != nullptr ? dir : "/tmp") + "/" + base + "-private.log";
    }

private:
    bool TakeJackName() {
        const char* scripts = std::getenv("JACK_DEFAULT_SERVER");
        for (int number = 4; number >= 1; --number) {
            const std::string candidate = "bevra-test-" + std::to_string(number);
            if (scripts != nullptr && candidate == scripts)
                continue;
            const std::string lock = "/dev/shm/" + candidate + ".lock";
            const int fd = open(lock.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
            if (fd < 0)
                continue;
            if (flock(fd, LOCK_EX | LOCK_NB) != 0 || IsJackRunning(candidate)) {
                close(fd);
                continue;
            }
            lockFd = fd;
            name = candidate;
            return true;
        }
        return false;
    }

    bool MakeFolder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/bevra-pipewire.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            return false;
        name = pattern;
        return true;
    }

    // The tests' PipeWire configuration (scripts/pipewire).
    static std::string ConfigFolder() {
        const char* source = std::getenv("BEVRA_SOURCE_DIR");
        return std::string(source != nullptr ? source : ".") + "/scripts/pipewire";
    }

    bool IsRunning() const { return pipeWire ? IsPipeWireRunning() : IsJackRunning(name); }

    // PipeWire listens once its socket takes a connection.
    bool IsPipeWireRunning() const {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = name + "/pipewire-0";
        if (path.size() >= sizeof address.sun_path)
            return false;
        std::strcpy(address.sun_path, path.c_str());
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        const bool listening =
            connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        return listening;
    }

    static bool IsJackRunning(const std::string& server) {
        const std::string command = "jack_wait -s '" + server + "' -c 2>/dev/null";
        std::FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr)
            return false;
        char answer[64] = {};
        const bool read = std::fgets(answer, sizeof answer, pipe) != nullptr;
        pclose(pipe);
        return read && std::string(answer) == "running\n";
    }

    bool pipeWire;
    std::string name;
    int lockFd = -1;
    pid_t pid = -1;
};

} // namespace BevraTest
