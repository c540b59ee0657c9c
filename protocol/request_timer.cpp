#include "protocol/request_timer.h"

#include "pexa/port/msg_base.h"
#include "pexa/port/protocol_base.h"

#include <algorithm>
#include <chrono>
#include <utility>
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

CRequestTimer::CRequestTimer(Pexa::Port::CProtocolBase& protocolToUse,
                             std::function<void()> onNoReply)
    : protocol(protocolToUse), noReply(std::move(onNoReply)), now(SteadyMilliseconds) {
}

Pexa::Port::CBitStream* CRequestTimer::NewStream() {
    packed = false;
    return &writeStream.emplace(txBuffer.data(), kBufferSize * 8);
}

bool CRequestTimer::SendRequest(Pexa::Port::CMsgBase& request, int budget, uint32_t replyBytes_) {
    Pexa::Port::CBitStream* out = NewStream();
    request.Pack(*out);
    if (out->HasFailed())
        return false;
    packed = true;
    requestBytes = out->GetPosition() / 8;
    replyBytes = replyBytes_;
    StartRequest(budget);
    protocol.Send(*out);
    return true;
}

void CRequestTimer::TimeUnsentRequest(int budget) {
    packed = false;
    StartRequest(budget);
}

void CRequestTimer::StartRequest(int budget) {
    attempts = 1;
    budgetMs = budget;
    firstSent = now();
    StartAttempt(std::min(replyTime.GetWait(CableTimeOfAttempt()), budgetMs));
}

double CRequestTimer::CableTimeOfAttempt() {
    if (!packed)
        return 0;
    return cable.Send(now(), requestBytes, replyBytes);
}

void CRequestTimer::StartAttempt(int wait) {
    // Without a timer the request still goes out; only the time-out is lost.
    if (!StartTimeout(wait))
        wxLogDebug("request sent without a time-out: no timer");
}

void CRequestTimer::ReplyArrived(uint32_t bytes) {
    StopTimeout();
    if (attempts == 0)
        return;
    // Only a reply to a request sent once tells how fast the drum is: after a
    // resend nobody knows which attempt it answers. Two requests in a row that
    // needed a resend double the wait until a reply answers a first attempt:
    // had the drum become slower than the wait, its replies would otherwise
    // always come after a resend and never be learnt from; a single lost frame
    // is bad luck and changes nothing. The resends' replies may still be on
    // their way, so only a reply to a single send clears the cable.
    if (attempts > 1) {
        if (lastResent)
            replyTime.BackOff();
        lastResent = true;
    } else if (packed) {
        const int64_t arrived = now();
        replyTime.AddSample(arrived - firstSent, cable.LastWith(bytes));
        cable.Clear(arrived);
        lastResent = false;
    }
    attempts = 0;
}

void CRequestTimer::StopRequest() {
    StopTimeout();
    attempts = 0;
}

void CRequestTimer::SetTiming(const RetryTiming& newTiming) {
    timing = newTiming;
    replyTime = CReplyTimeEstimate(timing.firstAttemptMs, timing.floorMs, timing.marginMs,
                                   timing.budgetMs / 2);
}

void CRequestTimer::OnTimeout() {
    if (attempts == 0)
        return;
    const int64_t left = budgetMs - (now() - firstSent);
    if (attempts >= timing.maxAttempts || left < kBudgetSlackMs) {
        replyTime.BackOff();
        attempts = 0;
        if (noReply)
            noReply();
        return;
    }
    ++attempts;
    // A lost frame is bad luck, not a slower drum: the resends wait as long as
    // the first attempt would (longer only when the cable is still busy with
    // the earlier sends), and the last one waits out the budget.
    const int learnt = replyTime.GetWait(CableTimeOfAttempt());
    const int64_t wait = attempts == timing.maxAttempts ? left : std::min<int64_t>(learnt, left);
    StartAttempt(static_cast<int>(wait));
    if (packed && writeStream)
        protocol.Send(*writeStream);
}

} // namespace Protocol
