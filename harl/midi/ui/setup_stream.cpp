/*
 * Lets the user choose the MIDI devices in a modal dialog and opens a stream on the choice.
 */
#include "harl/midi/ui/setup_stream.h"
#include "harl/midi/ui/dlg_midi.h"

#include <wx/app.h>

namespace Harl::Port {

std::unique_ptr<Harl::MIDI::CStream> SetupStream(wxEvtHandler* target, int id) {
    Harl::MIDI::CDlgMIDI dialog(wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr);
    CMIDISettings settings;
    settings.Reset();
    settings.Load();
    dialog.SetSettings(settings);
    // OK closes the dialog only when both lists have a selection.
    if (dialog.ShowModal() != wxID_OK)
        return nullptr;
    CMIDISettings chosen;
    chosen.Reset();
    dialog.GetSettings(chosen);
    std::unique_ptr<Harl::MIDI::CStream> stream = Harl::MIDI::CreateStream(chosen, target, id);
    // Saved only after the stream exists, so a failed creation leaves the stored settings as they
    // were.
    if (stream)
        chosen.Save();
    return stream;
}

} // namespace Harl::Port
