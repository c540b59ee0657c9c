#include "harl/midi/winmm_input.h"

#include <windows.h>
// After windows.h:
#include <mmsystem.h>
#include <rtmidi/RtMidi.h>

namespace Harl::MIDI {

namespace {

// RtMidi keeps its backend and the backend's data out of reach; a member
// pointer named through a derived class reaches them.
struct CBackendOf : RtMidiIn {
    static MidiApi* RtMidi::*Member() { return &CBackendOf::rtapi_; }
};
struct CDataOf : MidiApi {
    static void* MidiApi::*Member() { return &CDataOf::apiData_; }
};

} // namespace

void StopWinMMInput(RtMidiIn& in) {
    if (in.getCurrentApi() != RtMidi::WINDOWS_MM || !in.isPortOpen())
        return;
    MidiApi* backend = in.*CBackendOf::Member();
    void* data = backend == nullptr ? nullptr : backend->*CDataOf::Member();
    if (data == nullptr)
        return;
    // The input's handle is the first member of the WinMM backend's data
    // (RtMidi 5.0.0, the one the Windows build links). winmm checks handles,
    // so a wrong one only fails.
    const HMIDIIN handle = *static_cast<HMIDIIN*>(data);
    if (handle == nullptr)
        return;
    midiInStop(handle);
    midiInReset(handle);
}

} // namespace Harl::MIDI
