#pragma once
// The connection engine: made by a front end for each connection (the main
// window each time the connection is tested, bevra-bank's drum session). It
// runs the handshake through its control handler at once and turns the result
// into a status text and the connected indicator; once the drum is accepted it
// holds the bank manager that runs the bank jobs.
#include <cstdint>
#include <memory>
#include <optional>
#include <wx/string.h>

#include "harl/ui/bank_prompt.h"
#include "protocol/ctrl.h"

class IJobRecord;
class IProgress;
class IRestoreOffer;
class ISendPreview;
class CManager;

namespace File {
class CBankHistory;
}

namespace Harl::Port {
class CPortMIDI;
}

class CEngine : public Protocol::ICtrl {
public:
    // The status of a handshake that the drum left unanswered.
    static constexpr const char* kNoReplyText = "No reply from drum. Please check MIDI setup.";

    // Sends the first query of the handshake before it returns. `port`,
    // `progress` and `prompt` are not owned. Without a prompt the bank commands
    // do nothing.
    CEngine(IProgress* sink, Harl::Port::CPortMIDI* midiPort, IBankPrompt* bankPrompt = nullptr);
    ~CEngine() override;
    CEngine(const CEngine&) = delete;
    CEngine& operator=(const CEngine&) = delete;

    void OnCtrlResult(Protocol::CtrlResult result) override;

    // Get Bank From Drum: asks for the bank and the archive to write, then
    // hands both to the bank manager, whose job reports through the progress.
    // False when nothing was handed over: no bank manager, a job running, the
    // user cancelled, or the answer named no bank 0 to 7 or no file.
    bool GetBank();
    // Send Bank To Drum: the same for the archive to send (`path` preselected
    // when not empty) and the bank to overwrite.
    bool SendBank(const wxString& path = wxString());
    // Sends bank history entry `id` back into its bank; false when no job started.
    bool RestoreBank(long id);
    // The bank history and the restore offer that every bank manager of this engine
    // gets; neither is owned.
    void SetHistory(File::CBankHistory* bankHistory, IRestoreOffer* offer = nullptr);
    // Where every bank manager of this engine shows a Send's preview; not owned.
    void SetSendPreview(ISendPreview* preview);
    // The drum whose lock every bank manager of this engine takes for its jobs
    // (its MIDI output port) and the program that holds it (CManager::SetDrum).
    void SetDrum(const wxString& drumName, const wxString& programName);
    // Where every bank manager of this engine records the jobs that end, naming
    // the drum `drumName` (CManager::SetJobRecord); not owned.
    void SetJobRecord(IJobRecord* record, const wxString& drumName);

    const Protocol::CCtrl& GetCtrl() const { return *ctrl; }
    Protocol::CCtrl& GetCtrl() { return *ctrl; }
    // Whether the handshake accepted the drum and a bank manager exists.
    bool HasManager() const { return manager != nullptr; }
    // The bank manager of the last accepted handshake; null before one. Replaced by
    // the next accepted handshake.
    CManager* GetManager() const { return manager.get(); }
    // The last result that the handshake reported; none before the first. A front
    // end without a status line waits on it.
    std::optional<Protocol::CtrlResult> GetHandshakeResult() const { return handshakeResult; }

private:
    // The bank manager's lifetime around a handshake result.
    void DropManager();
    void MakeManager();
    // Whether a bank command may ask the user now.
    bool CanStartBankJob() const;
    // Whether a confirmed answer can start a job: a bank 0 to 7 and a file.
    static bool CanStart(const std::optional<BankChoice>& choice);

    Harl::Port::CPortMIDI* port;
    IProgress* progress;
    IBankPrompt* prompt;
    std::unique_ptr<Protocol::CCtrl> ctrl;
    std::unique_ptr<CManager> manager;
    std::optional<Protocol::CtrlResult> handshakeResult;
    File::CBankHistory* history = nullptr;
    IRestoreOffer* restoreOffer = nullptr;
    ISendPreview* sendPreview = nullptr;
    IJobRecord* jobRecord = nullptr;
    wxString recordedDrum;
    wxString drum;
    wxString program;
};
