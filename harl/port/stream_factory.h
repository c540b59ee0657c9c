#pragma once
// Opens MIDI streams from the stored port settings; one object for the
// process, made on first use.
#include "harl/midi/stream.h"

#include <memory>
#include <wx/event.h>

namespace Harl::Port {

class CStreamFactory {
public:
    static CStreamFactory& Get();

    // A stream from the stored settings; null only when construction failed.
    std::unique_ptr<Harl::MIDI::CStream> OpenStream(wxEvtHandler* target, int id);

private:
    CStreamFactory() = default;
};

} // namespace Harl::Port
