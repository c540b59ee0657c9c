#pragma once
// How long a request waits for its reply before it is sent again, learned from
// the replies as TCP learns its retransmission time: the time the cable needs
// for the exchange (CCableTime), plus the drum's own time smoothed over the
// replies, plus four times that time's mean deviation (at least a margin),
// never below a floor. The drum's own time hardly depends on the frames'
// sizes, so a long frame after short ones is waited for as long as it needs.
// One slow reply widens the wait for a few requests only; steady replies
// narrow it again.
#include <cstdint>

namespace Protocol {

class CReplyTimeEstimate {
public:
    // `initialMs` is the wait while nothing is learnt; a learnt wait is at
    // least `marginMs` above the cable's and the drum's smoothed time; every
    // wait lies between `floorMs` and `ceilingMs`.
    CReplyTimeEstimate(int initialMs, int floorMs, int marginMs, int ceilingMs);

    // Nothing learnt: the initial wait.
    void Reset();
    // A reply came `ms` after its request was sent once, of which the cable
    // took `cableMs`. A reply to a request sent more than once must not be
    // given: nobody knows which send it answers.
    void AddSample(int64_t ms, double cableMs);
    // A request needed a resend: the next waits are twice as long, until a
    // sample comes or EndBackOff.
    void BackOff();
    // The wait learnt from the samples holds again.
    void EndBackOff() { backOff = 1; }

    // The wait of an attempt whose exchange takes the cable `cableMs`, in
    // milliseconds.
    int GetWait(double cableMs) const;
    // The drum's smoothed time beyond the cable's and its deviation; 0 before
    // the first sample. The time is below 0 on links faster than the cable.
    double GetSmoothed() const { return smoothed; }
    double GetDeviation() const { return deviation; }

private:
    int Bounded(double ms) const;

    int initialMs;
    int floorMs;
    int marginMs;
    int ceilingMs;
    bool learnt = false;
    double smoothed = 0;
    double deviation = 0;
    int backOff = 1; // the factor of the waits after attempts without a reply
};

} // namespace Protocol
