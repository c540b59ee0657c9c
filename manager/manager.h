#pragma once
// The bank manager: builds Get Bank and Send Bank as jobs of queue steps, runs them
// on the program dump handler's answers and reports through IProgress. It needs no
// window: any front end that implements IProgress can drive it.
#include <cstdint>
#include <memory>
#include <vector>
#include <wx/string.h>

#include "file/bank_history.h"
#include "protocol/progdump.h"
#include "queue/runner.h"

class IProgress;
class IRestoreOffer;

namespace File {
struct TempFolder;
} // namespace File

namespace Pexa::Port {
class CPortBase;
} // namespace Pexa::Port

// How far a Send Bank got, for a job that stops early: "12 of 44 programs were
// written to Bank 6 (slots 1 to 12); the other slots of Bank 6 are unchanged."
// `bank` is the bank index; `written` the slots (0 to 49) the drum confirmed.
wxString SendProgressText(int32_t bank, size_t total, std::vector<int32_t> written);

class CManager : public Protocol::ProgDump::IProgDump {
public:
    // How the last job ended, for a front end without a status line to read.
    enum class JobResult {
        kNone,      // no job yet, or one is running
        kCompleted, // completion text shown
        kCancelled, // "<title> cancelled" shown
        kFailed,    // failure shown, before or during the transfer
        kNoReply,   // failure shown: the drum did not answer in time
        kPortGone,  // failure shown: a MIDI port of the drum went away
        kEmptyBank, // failure shown: the bank fetched holds no program
    };

    // Creates the program dump handler on `port`; neither pointer is owned.
    CManager(IProgress* progress, Pexa::Port::CPortBase* port);
    // Ends a running job silently: no text, no message, no EndTransfer.
    ~CManager();
    CManager(const CManager&) = delete;
    CManager& operator=(const CManager&) = delete;

    // Both jobs are refused while one runs (the window disables them then anyway).

    // Fetches the 50 programs of bank index `bank` (0 to 7) into the archive `path`.
    // Returns at once; the job reports through the progress.
    void GetBank(int32_t bank, const wxString& path);
    // Checks the archive `path` and sends every program in it to bank index `bank`.
    // Nothing is sent unless every file passes the checks. With a history and
    // `keepCopy`, the bank is first fetched into the history ("before Send"); when
    // that fails, nothing is sent.
    void SendBank(const wxString& path, int32_t bank, bool keepCopy = true);
    // Sends history entry `id` back into the bank it came from, as Send Bank does,
    // keeping a copy of that bank first ("before Restore"). False when no job
    // started: no history, a job running, or no such entry (then shown).
    bool RestoreBank(long id);

    // Where jobs keep copies of banks: every Get Bank, and the bank before a Send
    // Bank overwrites it. Null (the default) keeps none. Not owned.
    void SetHistory(File::CBankHistory* bankHistory) { history = bankHistory; }
    File::CBankHistory* GetHistory() const { return history; }
    // Shows a Send Bank that failed after it began to overwrite a bank whose copy was
    // kept; without one the failure shows as any other. Not owned.
    void SetRestoreOffer(IRestoreOffer* offer) { restoreOffer = offer; }
    // The copy the last Send Bank kept of its bank; id 0 when it kept none.
    const File::HistoryEntry& GetKeptCopy() const { return kept; }

    // Ends a running job as failed with `reason` (a MIDI port went away): the
    // failure is shown as any other, the work folder goes. Nothing without a job.
    void AbortJob(const wxString& reason);

    void OnProgram(Protocol::ProgDump::Result result,
                   const Protocol::ProgDump::ProgramInfo& info) override;
    void OnAck(Protocol::ProgDump::Result result) override;

    // Whether a job runs (between BeginTransfer and EndTransfer). A job that fails
    // before its transfer begins has ended when GetBank or SendBank returns.
    bool IsRunning() const { return queue != nullptr; }
    JobResult GetLastResult() const { return lastResult; }
    // Why the last job failed: what the texts show behind "<title> failed: ", or the
    // whole text of a refusal before the transfer; empty unless it failed.
    const wxString& GetFailure() const { return failure; }
    // What the last Get Bank saved that Send Bank cannot send back, one text per
    // program (OversizedProgramText), shown in a message box when the job completes;
    // last, why no copy of the bank was kept in the history, which the completion
    // text says too.
    const std::vector<wxString>& GetWarnings() const { return warnings; }
    // How far the running Send Bank has got (SendProgressText); empty while no
    // Send Bank runs. For a front end that stops the job by going away.
    wxString GetSendProgress() const;
    // The running job's work folder; empty when there is none.
    wxString GetWorkFolder() const;
    Protocol::ProgDump::CProgDump& GetHandler() { return *handler; }

private:
    bool StartFolder();
    // Whether the archive can be written where the user chose; shows why not.
    bool CheckDestination(const wxString& path);
    // Send Bank's checks and job, for an archive or a history entry.
    void StartSend(const wxString& path, int32_t bank, bool keepCopy, File::HistoryKind kind,
                   const wxString& title, const wxString& completionText);
    // The steps that fetch bank `bank` into the history before it is overwritten.
    void AppendKeepCopy(int32_t bank, File::HistoryKind kind, const wxString& source);
    void StartQueue(const wxString& title, const wxString& completionText);
    void RunQueue();
    // Failure of a job that has begun its transfer. A Send Bank adds how far it got.
    void FailJob(wxString reason, JobResult result = JobResult::kFailed);
    // The running job is a Send Bank that has begun its transfer.
    bool IsSending() const { return queue != nullptr && sendBank >= 0; }
    // Failure before the transfer begins: status and message box, work folder removed.
    void FailSendBank(const wxString& text);
    // After a completed Get Bank: a message box naming the programs in GetWarnings.
    void WarnOfOversized();
    // Removes the work folder and the queue with its steps, then EndTransfer.
    void EndJob();

    IProgress* progress;
    std::unique_ptr<Protocol::ProgDump::CProgDump> handler;
    std::unique_ptr<Queue::CQueue> queue;
    Queue::JobTexts job;
    std::unique_ptr<File::TempFolder> tempFolder;
    JobResult lastResult = JobResult::kNone;
    wxString failure;
    std::vector<wxString> warnings;
    // Why the running Get Bank kept no copy in the history; empty when it did.
    wxString keepWarning;
    // The running Send Bank: its bank index (-1 for none), its programs' slots in
    // sending order and how many of them the drum has confirmed.
    int32_t sendBank = -1;
    std::vector<int32_t> sendSlots;
    size_t sendConfirmed = 0;
    File::CBankHistory* history = nullptr;
    IRestoreOffer* restoreOffer = nullptr;
    // The running Send Bank's bank and its steps before the first program is sent
    // (0 without a copy), and the copy they kept.
    int32_t jobBank = 0;
    uint32_t keepSteps = 0;
    File::HistoryEntry kept;
    // The history entry a restore sends from, kept from pruning while it runs.
    std::unique_ptr<File::CHistoryHold> hold;
};
