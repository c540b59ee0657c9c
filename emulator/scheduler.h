#pragma once
// Replies waiting for their send time (the emulator's --delay). Frames due at
// the same moment leave in the order they were added.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace Emulator {

class CScheduler {
public:
    using Clock = std::chrono::steady_clock;

    void Add(Clock::time_point due, std::vector<uint8_t> frame) {
        pending.emplace(std::make_pair(due, counter++), std::move(frame));
    }

    // Removes and returns every frame due at `now`, oldest first.
    std::vector<std::vector<uint8_t>> TakeDue(Clock::time_point now) {
        std::vector<std::vector<uint8_t>> due;
        while (!pending.empty() && pending.begin()->first.first <= now) {
            due.push_back(std::move(pending.begin()->second));
            pending.erase(pending.begin());
        }
        return due;
    }

    // Time until the next frame is due (zero when one is overdue); none when empty.
    std::optional<std::chrono::milliseconds> TimeToNext(Clock::time_point now) const {
        if (pending.empty())
            return std::nullopt;
        const auto due = pending.begin()->first.first;
        if (due <= now)
            return std::chrono::milliseconds(0);
        return std::chrono::ceil<std::chrono::milliseconds>(due - now);
    }

    bool Empty() const { return pending.empty(); }

private:
    std::map<std::pair<Clock::time_point, uint64_t>, std::vector<uint8_t>> pending;
    uint64_t counter = 0;
};

// One direction of a DIN MIDI cable (the emulator's --din): one byte, with its
// start and stop bits, every 320 microseconds at 31,250 baud, one frame after
// the other.
class CDinLine {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::microseconds kByteTime{320};

    // When a frame of `bytes` bytes, ready to go at `ready`, has crossed the line.
    Clock::time_point Carry(Clock::time_point ready, size_t bytes) {
        free = std::max(ready, free) + kByteTime * static_cast<int64_t>(bytes);
        return free;
    }

private:
    Clock::time_point free{};
};

} // namespace Emulator
