#pragma once
// The emulated drum at the far end of a MIDI link that lives inside a host's
// MIDI driver rather than on virtual ports: frames the host sends go in,
// replies come out on a thread of the link's own at their due time (the
// emulator's --delay and --din), and the program memory is kept in a folder
// from one program to the next.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "emulator/options.h"
#include "emulator/program_memory.h"

namespace Emulator {

class CDrum;

struct LinkOptions {
    Options drum;
    // Where the memory is read from at start and written back to when it
    // changed; empty keeps it in this process only.
    std::string memoryFolder;
    // Sends every frame back unchanged instead of playing the drum.
    bool loopback = false;
};

// Splits `text` into words at blanks; double quotes keep blanks in a word.
std::vector<std::string> SplitWords(const std::string& text);
// The emulator's options plus "--memory DIR" and "--loopback"; an empty
// string on success, else a one-line reason.
std::string ParseLinkOptions(const std::string& text, LinkOptions& options);

class CDrumLink {
public:
    // Receives each frame the drum sends, on the link's thread.
    using Sink = std::function<void(const std::vector<uint8_t>&)>;

    explicit CDrumLink(LinkOptions options);
    ~CDrumLink();
    CDrumLink(const CDrumLink&) = delete;
    CDrumLink& operator=(const CDrumLink&) = delete;

    // Fills the memory (the memory folder when it holds one, else the
    // options' programs or seed) and starts the thread; an empty string on
    // success, else the reason.
    std::string Start(Sink sink);
    // One frame from the host, in the order sent.
    void Receive(std::vector<uint8_t> frame);
    // Runs `task` on the link's thread, as soon as it is free.
    void Post(std::function<void()> task);
    // Writes the memory to the memory folder when it changed since it was
    // read or last written; an empty string on success, else the reason.
    std::string SaveMemory();

private:
    void Run();

    using Clock = std::chrono::steady_clock;
    struct Incoming {
        Clock::time_point arrived;
        std::vector<uint8_t> frame;
    };

    LinkOptions options;
    Sink sink;
    std::unique_ptr<CDrum> drum;
    CProgramMemory saved;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Incoming> incoming;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
    std::thread worker;
};

} // namespace Emulator
