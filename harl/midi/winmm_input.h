#pragma once
// RtMidi's WinMM input, stopped below RtMidi (Windows only).
class RtMidiIn;

namespace Harl::MIDI {

// Stops the open WinMM input of `in` and has its driver hand back every
// queued buffer, without RtMidi's lock. Afterwards only callbacks already
// on their way still run.
void StopWinMMInput(RtMidiIn& in);

} // namespace Harl::MIDI
