/*
 * Models the link as two one-way queues, each remembering when its last byte is through.
 */
#include "protocol/cable_time.h"

#include <algorithm>

namespace Protocol {

double CCableTime::Send(int64_t now, uint32_t requestBytes, uint32_t replyBytes) {
    lastSent = double(now);
    // Two 10-byte requests sent at 0 arrive at 3.2 and 6.4.
    lastArrival = std::max(lastSent, toDrumFree) + Of(requestBytes);
    toDrumFree = lastArrival;
    lastReplyStart = std::max(lastArrival, fromDrumFree);
    fromDrumFree = lastReplyStart + Of(replyBytes);
    return fromDrumFree - lastSent;
}

double CCableTime::LastWith(uint32_t replyBytes) const {
    return lastReplyStart + Of(replyBytes) - lastSent;
}

void CCableTime::Clear(int64_t now) {
    // Min pulls a queue's future end back to now; an earlier end stays.
    toDrumFree = std::min(toDrumFree, double(now));
    fromDrumFree = std::min(fromDrumFree, double(now));
}

} // namespace Protocol
