#pragma once
// The port settings: which MIDI devices the stream opens, stored in the
// process-wide configuration object of wx.
#include "harl/midi/stream.h"

#include <cstdint>

namespace Harl::Port {

// inName and outName come from CStreamNames, in that order.
class CMIDISettings : public Harl::MIDI::CStreamNames {
public:
    CMIDISettings() { Reset(); }

    // The initial values: empty names, 8 buffers of 2048 bytes.
    void Reset();
    // Reads the stored values; an absent entry gives its default.
    void Load();
    // Writes the values and flushes the store to its file.
    void Save() const;

    // Read, carried through the setup dialog and written back; the stream
    // does not use them.
    int32_t bufferCount;
    int32_t bufferSize;
};

bool operator==(const CMIDISettings& left, const CMIDISettings& right);

} // namespace Harl::Port
