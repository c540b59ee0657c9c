#pragma once
// The MIDI setup behind the stream factory: needs the GUI, so it lives with
// the setup dialog rather than in the GUI-free factory.
#include "harl/midi/stream.h"

#include <memory>
#include <wx/event.h>

namespace Harl::Port {

// Runs the MIDI setup dialog and opens a stream from the choice, which is
// stored when the stream was made; null on Cancel.
std::unique_ptr<Harl::MIDI::CStream> SetupStream(wxEvtHandler* target, int id);

} // namespace Harl::Port
