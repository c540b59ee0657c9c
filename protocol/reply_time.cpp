#include "protocol/reply_time.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Protocol {

namespace {

// The gains of the smoothed time and of the deviation, and the deviations
// that the wait allows above the smoothed time (RFC 6298).
constexpr double kTimeGain = 1.0 / 8;
constexpr double kDeviationGain = 1.0 / 4;
constexpr double kDeviations = 4;

} // namespace

CReplyTimeEstimate::CReplyTimeEstimate(int initial, int floor, int margin, int ceiling)
    : initialMs(initial), floorMs(floor), marginMs(margin), ceilingMs(std::max(floor, ceiling)) {
    Reset();
}

void CReplyTimeEstimate::Reset() {
    learnt = false;
    smoothed = 0;
    deviation = 0;
    backOff = 1;
}

void CReplyTimeEstimate::AddSample(int64_t ms, double cableMs) {
    const double sample = static_cast<double>(std::max<int64_t>(ms, 0)) - cableMs;
    if (!learnt) {
        smoothed = sample;
        deviation = std::abs(sample) / 2;
        learnt = true;
    } else {
        // The deviation first, from the smoothed time before this sample.
        deviation = (1 - kDeviationGain) * deviation + kDeviationGain * std::abs(smoothed - sample);
        smoothed = (1 - kTimeGain) * smoothed + kTimeGain * sample;
    }
    backOff = 1;
}

void CReplyTimeEstimate::BackOff() {
    // Past the ceiling a further doubling changes nothing.
    if (backOff < (1 << 16))
        backOff *= 2;
}

int CReplyTimeEstimate::GetWait(double cableMs) const {
    // A drum that answers steadily still jitters by a few milliseconds under
    // load; the margin keeps such a reply from being asked for again.
    const double wait =
        learnt ? cableMs + smoothed + std::max(double(marginMs), kDeviations * deviation)
               : double(initialMs);
    return Bounded(wait * backOff);
}

int CReplyTimeEstimate::Bounded(double ms) const {
    return static_cast<int>(std::clamp(std::ceil(ms), double(floorMs), double(ceilingMs)));
}

} // namespace Protocol
