#pragma once
// The request timer that each protocol handler owns: a one-shot time-out plus
// the transmit buffer in which each request is written. A handler has at most
// one request out.
//
// A request that gets no answer is sent again: MIDI links lose and corrupt
// frames (a busy JACK server drops a whole cycle's events, a cheap cable a few
// bytes), and a corrupted frame fails its checksum and is dropped. Each
// attempt waits for the time its exchange needs on the cable (CCableTime) and
// the drum's time learned from its replies so far (CReplyTimeEstimate); the
// request fails only once the drum has stayed silent for the whole budget.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "harl/port/timeout_handler.h"
#include "pexa/port/bitstream.h"
#include "protocol/cable_time.h"
#include "protocol/reply_time.h"

namespace Pexa::Port {
class CMsgBase;
class CProtocolBase;
} // namespace Pexa::Port

namespace Protocol {

// Silence in milliseconds after which a request to the drum has failed.
constexpr int kReplyTimeoutMs = 5000;

// How long a request is waited for, in milliseconds.
struct RetryTiming {
    // Silence after which a request has failed.
    int budgetMs = kReplyTimeoutMs;
    // Wait of a first attempt while no reply of the job has been timed.
    int firstAttemptMs = 1000;
    // No attempt waits less.
    int floorMs = 100;
    // Nor less than this above the cable's and the drum's smoothed time.
    int marginMs = 15;
    // Attempts of one request; the last one waits for the rest of the budget.
    int maxAttempts = 5;
};

class CRequestTimer {
public:
    static constexpr uint32_t kBufferSize = 292;

    // Milliseconds of a monotonic clock.
    using Clock = std::function<int64_t()>;

    // Requests go out through `protocol`'s Send; `onNoReply` is called when the
    // drum stayed silent for the whole budget of a request. The timer belongs
    // to `protocol`'s handler and must not outlive it.
    CRequestTimer(Pexa::Port::CProtocolBase& protocol, std::function<void()> onNoReply);
    CRequestTimer(const CRequestTimer&) = delete;
    CRequestTimer& operator=(const CRequestTimer&) = delete;

    // A fresh write stream over the whole buffer at position 0; a stream got
    // earlier must not be used after the next call.
    Pexa::Port::CBitStream* NewStream();

    // The request order in one call: NewStream, Pack, StartTimeout, Send.
    // A request that does not fit the buffer is neither sent nor timed, and
    // false is returned. `budget` is the silence after which the no-reply call comes;
    // the attempts within it are sent again from the buffer. If no timer can
    // be started the request is still sent (noted in the debug log).
    // `replyBytes` is the length of the longest frame that answers it.
    bool SendRequest(Pexa::Port::CMsgBase& request, int budget = kReplyTimeoutMs,
                     uint32_t replyBytes = 0);
    // Times a request that could not be sent, so that it ends in the no-reply
    // call like a lost one.
    void TimeUnsentRequest(int budget = kReplyTimeoutMs);
    // The awaited reply, `replyBytes` long, has come: the timer stops and
    // the reply's time is learned.
    void ReplyArrived(uint32_t replyBytes = 0);
    // Gives up the request being timed, without the no-reply call.
    void StopRequest();
    // Waits go back to what the replies taught, without a back-off that
    // resends left behind.
    void EndBackOff() { replyTime.EndBackOff(); }

    // The timer ran out: the request goes out again, or the no-reply call.
    void OnTimeout();
    // The one-shot timer itself (CTimeoutHandler); tests start and stop it.
    bool StartTimeout(int milliseconds) { return timer.StartTimeout(milliseconds); }
    void StopTimeout() { timer.StopTimeout(); }
    bool IsRunning() const { return timer.IsRunning(); }
    int GetInterval() const { return timer.GetInterval(); }
    bool IsOneShot() const { return timer.IsOneShot(); }

    // Attempts of the request being timed so far; 0 when none is timed.
    int GetAttempts() const { return attempts; }
    // What the replies of the job so far have taught.
    const CReplyTimeEstimate& GetReplyTime() const { return replyTime; }
    // Tests give their own clock; the default is the steady clock.
    void SetClock(Clock clock) { now = std::move(clock); }
    // Tests shorten the waits; takes effect from the next request.
    void SetTiming(const RetryTiming& newTiming);
    const RetryTiming& GetTiming() const { return timing; }

    const uint8_t* GetBuffer() const { return txBuffer.data(); }
    uint32_t GetBufferSize() const { return kBufferSize; }

private:
    // Calls OnTimeout of its request timer.
    class CAttemptTimer : public Harl::Port::CTimeoutHandler {
    public:
        explicit CAttemptTimer(CRequestTimer& owner_) : owner(owner_) {}
        void OnTimeout() override { owner.OnTimeout(); }

    private:
        CRequestTimer& owner;
    };

    void StartRequest(int budget);
    void StartAttempt(int wait);
    // Notes an attempt that goes out now; the cable's time of its exchange.
    double CableTimeOfAttempt();

    Pexa::Port::CProtocolBase& protocol;
    std::function<void()> noReply;
    CAttemptTimer timer{*this};
    std::array<uint8_t, kBufferSize> txBuffer{};
    std::optional<Pexa::Port::CBitStream> writeStream;
    Clock now;
    RetryTiming timing;
    bool packed = false; // the buffer holds the request being timed
    int attempts = 0;    // of the request being timed
    int budgetMs = kReplyTimeoutMs;
    uint32_t requestBytes = 0; // of the request being timed
    uint32_t replyBytes = 0;   // of the longest reply it may get
    int64_t firstSent = 0;     // when the request's first attempt went out
    CCableTime cable;
    bool lastResent = false; // the last request answered needed a resend
    // No first attempt waits more than half the budget: a frame lost then
    // still leaves time for a resend.
    CReplyTimeEstimate replyTime{timing.firstAttemptMs, timing.floorMs, timing.marginMs,
                                 timing.budgetMs / 2};
};

} // namespace Protocol
