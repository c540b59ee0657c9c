#pragma once
// The time the MIDI link itself takes. The slowest link a drum has, a DIN
// cable at 31,250 baud, carries one byte every 320 microseconds, one frame
// after the other in each direction: a request waits behind the frames sent
// before it (resends included), and its reply behind the replies still due to
// those. Timing a reply against the cable's share leaves the drum's own time,
// which hardly varies with the frames' sizes; on a faster link the cable's
// share only overstates.
#include <cstdint>

namespace Protocol {

class CCableTime {
public:
    // Milliseconds that `bytes` bytes take on a DIN cable.
    static double Of(uint32_t bytes) { return 0.32 * bytes; }

    // A frame of `requestBytes` leaves at `now`; the drum answers it with
    // `replyBytes`. Returns the milliseconds from `now` until that reply has
    // crossed back, had the drum answered at once.
    double Send(int64_t now, uint32_t requestBytes, uint32_t replyBytes);
    // The same for the last frame sent, had its reply been `replyBytes` long.
    double LastWith(uint32_t replyBytes) const;
    // Both directions are idle at `now`: the reply to everything sent came.
    void Clear(int64_t now);

private:
    double toDrumFree = 0;   // when the frames sent have reached the drum
    double fromDrumFree = 0; // when the replies due to them have come back
    // Of the last frame sent: when it left, when it reached the drum and
    // when the replies before its own were done.
    double lastSent = 0;
    double lastArrival = 0;
    double lastReplyStart = 0;
};

} // namespace Protocol
