#include "engine/engine.h"

#include "harl/port/port_midi.h"
#include "harl/ui/progress.h"
#include "manager/manager.h"
#include "pexa/protocol/ctrl/ctrl_messages.h"

CEngine::CEngine(IProgress* sink, Harl::Port::CPortMIDI* midiPort, const wxString& folder)
    : port(midiPort), progress(sink), workingDir(folder) {
    ctrl = std::make_unique<Protocol::CCtrl>(port, this);
    progress->SetStatus("Handshaking...");
    state = kHandshaking;

    Pexa::Protocol::Ctrl::CQryVersionSpec query(ctrl.get());
    query.selector = 0;
    ctrl->Request(query);
    ctrl->SetState(Protocol::CCtrl::kAwaitSpec);
}

CEngine::~CEngine() {
    ctrl.reset(); // leaves the port and stops its timer first
    DropManager();
}

void CEngine::OnCtrlResult(Protocol::CtrlResult result) {
    if (state != kHandshaking)
        return;
    handshakeResult = result;
    if (result == Protocol::kCtrlNoReply) {
        progress->SetStatus("No reply from drum. Please check MIDI setup.");
        return;
    }
    if (result != Protocol::kCtrlSuccess) {
        progress->SetStatus(
            wxString::Format("Unable to connect to drum: %s", Protocol::GetCtrlResultName(result)));
        return;
    }
    const bool accepted = ctrl->GetDumpPresent() && ctrl->GetDumpVersion() == kDumpVersion;
    DropManager();
    if (accepted) {
        progress->SetStatus("Ready to roll");
        MakeManager();
    } else {
        progress->SetStatus("The OS in your drum is too old. Please upgrade.");
    }
    progress->SetConnected(accepted);
}

// Deleting a manager ends its job silently and takes its handler off the port.
void CEngine::DropManager() {
    manager.reset();
}

void CEngine::MakeManager() {
    manager = std::make_unique<CManager>(progress, port);
}
