#include "protocol/transmit_base.h"

#include "pexa/port/msg_base.h"

#include <algorithm>
#include <chrono>
#include <wx/log.h>

namespace Protocol {

namespace {

// A timer can fire a little early; less than this left of the budget is none.
constexpr int64_t kBudgetSlackMs = 20;

int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

CTransmitBase::CTransmitBase() : now(SteadyMilliseconds) {
}

Pexa::Port::CBitStream* CTransmitBase::NewStream() {
    packed = false;
    return &writeStream.emplace(txBuffer.data(), kBufferSize * 8);
}

bool CTransmitBase::SendRequest(Pexa::Port::CMsgBase& request, int budget) {
    Pexa::Port::CBitStream* out = NewStream();
    request.Pack(*out);
    if (out->HasFailed())
        return false;
    packed = true;
    TimeUnsentRequest(budget);
    Send(*out);
    return true;
}

void CTransmitBase::TimeUnsentRequest(int budget) {
    attempts = 1;
    budgetMs = budget;
    firstSent = now();
    StartAttempt(std::min(replyTime.GetWait(), budgetMs));
}

void CTransmitBase::StartAttempt(int wait) {
    attemptWait = wait;
    // Without a timer the request still goes out; only the time-out is lost.
    if (!StartTimeout(wait))
        wxLogDebug("request sent without a time-out: no timer");
}

void CTransmitBase::ReplyArrived() {
    StopTimeout();
    if (attempts == 0)
        return;
    // Only a reply to a request sent once tells how fast the drum is: after a
    // resend nobody knows which attempt it answers. The doubled wait that a
    // resend left then stays until a reply answers a first attempt: had the
    // drum become slower than the wait, its replies would otherwise always
    // come after a resend and never be learnt from.
    if (attempts == 1)
        replyTime.AddSample(now() - firstSent);
    attempts = 0;
}

void CTransmitBase::StopRequest() {
    StopTimeout();
    attempts = 0;
}

void CTransmitBase::SetTiming(const RetryTiming& newTiming) {
    timing = newTiming;
    replyTime =
        CReplyTimeEstimate(timing.firstAttemptMs, timing.floorMs, timing.marginMs, timing.budgetMs);
}

void CTransmitBase::OnTimeout() {
    if (attempts == 0)
        return;
    const int64_t left = budgetMs - (now() - firstSent);
    if (attempts >= timing.maxAttempts || left < kBudgetSlackMs) {
        attempts = 0;
        OnNoReply();
        return;
    }
    ++attempts;
    // A lost frame is bad luck, not a slower drum: the resends wait as long as
    // the first attempt, and the last one waits out the budget. The next
    // request starts with twice the wait (see ReplyArrived).
    if (attempts == 2)
        replyTime.BackOff();
    const int64_t wait =
        attempts == timing.maxAttempts ? left : std::min<int64_t>(attemptWait, left);
    StartAttempt(static_cast<int>(wait));
    if (packed && writeStream)
        Send(*writeStream);
}

} // namespace Protocol
