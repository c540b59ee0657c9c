#pragma once
// How long a request waits for its reply before it is sent again, learned from
// the replies as TCP learns its retransmission time: a smoothed reply time plus
// four times its mean deviation, at least a margin above the smoothed time and
// never below a floor. One slow reply widens the wait for a few requests only;
// steady replies narrow it again.
#include <cstdint>

namespace Protocol {

class CReplyTimeEstimate {
public:
    // `initialMs` is the wait while nothing is learnt; a learnt wait is at
    // least `marginMs` above the smoothed reply time; every wait lies between
    // `floorMs` and `ceilingMs`.
    CReplyTimeEstimate(int initialMs, int floorMs, int marginMs, int ceilingMs);

    // Nothing learnt: the initial wait.
    void Reset();
    // A reply came `ms` after its request was sent once. A reply to a request
    // sent more than once must not be given: nobody knows which send it answers.
    void AddSample(int64_t ms);
    // A request needed a resend: the next waits are twice as long, until a
    // sample comes or EndBackOff.
    void BackOff();
    // The wait learnt from the samples holds again.
    void EndBackOff() { wait = learntWait; }

    // The wait of the next attempt, in milliseconds.
    int GetWait() const { return wait; }
    // The smoothed reply time and its deviation; 0 before the first sample.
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
    int learntWait; // from the samples alone
    int wait;       // learntWait, or longer after a back-off
};

} // namespace Protocol
