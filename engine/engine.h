#pragma once
// The connection engine: made by the main window each time the connection is
// tested. It runs the handshake through its control handler at once and turns
// the result into a status text and the connected indicator; once the drum is
// accepted it holds the bank manager that runs the bank jobs.
#include <cstdint>
#include <memory>
#include <wx/string.h>

#include "protocol/ctrl.h"

class IProgress;
class CManager;

namespace Harl::Port {
class CPortMIDI;
}

class CEngine : public Protocol::ICtrl {
public:
    enum State : int32_t {
        kIdle = 0,        // during construction only
        kHandshaking = 2, // from the first query on, for the engine's life
    };
    // The program dump protocol version that this program writes.
    static constexpr uint32_t kDumpVersion = 3;

    // Sends the first query of the handshake before it returns. `sink` and
    // `midiPort` are not owned; `folder` is where the bank dialogs start.
    CEngine(IProgress* sink, Harl::Port::CPortMIDI* midiPort, const wxString& folder);
    ~CEngine() override;
    CEngine(const CEngine&) = delete;
    CEngine& operator=(const CEngine&) = delete;

    void OnCtrlResult(Protocol::CtrlResult result) override;

    wxString GetWorkingDir() const { return workingDir; }
    int32_t GetState() const { return state; }
    const Protocol::CCtrl& GetCtrl() const { return *ctrl; }
    Protocol::CCtrl& GetCtrl() { return *ctrl; }
    // Whether the handshake accepted the drum and a bank manager exists.
    bool HasManager() const { return manager != nullptr; }
    // The bank manager of the last accepted handshake; null before one. Replaced by
    // the next accepted handshake.
    CManager* GetManager() const { return manager.get(); }
    // The last result that the handshake reported (Protocol::CtrlResult); -1 before
    // the first. A front end without a status line waits on it.
    int32_t GetHandshakeResult() const { return handshakeResult; }
    // Bank index last chosen in a bank dialog; 0 for a new engine.
    int32_t GetLastBank() const { return lastBank; }

private:
    // The bank manager's lifetime around a handshake result.
    void DropManager();
    void MakeManager();

    int32_t state = kIdle;
    Harl::Port::CPortMIDI* port;
    IProgress* progress;
    std::unique_ptr<Protocol::CCtrl> ctrl;
    std::unique_ptr<CManager> manager;
    wxString workingDir;
    int32_t lastBank = 0;
    int32_t handshakeResult = -1;
};
