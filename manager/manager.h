#pragma once
// The bank manager: builds Get Bank and Send Bank as jobs of queue steps, runs them
// on the program dump handler's answers and reports through IProgress. It needs no
// window: any front end that implements IProgress can drive it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
#include <wx/string.h>

#include "file/bank_history.h"
#include "manager/bank_job.h"
#include "manager/job_outcome.h"
#include "protocol/progdump.h"
#include "queue/runner.h"

class IJobRecord;
class IProgress;
class IRestoreOffer;
class ISendPreview;

namespace File {
struct TempFolder;
} // namespace File

namespace Pexa::Port {
class CPortBase;
} // namespace Pexa::Port

class CManager : public Protocol::ProgDump::IProgDump {
public:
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
    // Reads bank index `bank` into the archive `path` for a look at it: the same
    // job as GetBank (its title, lock and failures), with no copy in the history
    // and no check of the destination, which the caller makes.
    void ReadBank(int32_t bank, const wxString& path);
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
    // Shows a Send Bank that failed or was cancelled after it began to overwrite a
    // bank whose copy was kept; without one it shows as any other. Not owned.
    void SetRestoreOffer(IRestoreOffer* offer) { restoreOffer = offer; }
    // Shows what a Send or Restore will change once the bank as it is has been read,
    // before anything is written; the user may say no. Without one nobody is asked.
    // Either way programs the drum holds already are not sent again. Not owned.
    void SetSendPreview(ISendPreview* preview) { sendPreview = preview; }
    // The drum the jobs run on, by its MIDI output port as the user sees it, and
    // the program that runs them: every job holds the drum's lock (CDrumLock) while
    // it runs, waiting up to `wait` for another holder. An empty name takes none.
    // `whileWaiting` runs over and over while it waits (a front end's events: what
    // the drum sends another job meanwhile must not be left for this one).
    void SetDrum(const wxString& drumName, const wxString& programName,
                 std::chrono::milliseconds wait = std::chrono::milliseconds(0),
                 std::function<void()> whileWaiting = {});

    // Where every job that ends is recorded, with `drumName` as the drum it ran
    // on; null (the default) records nothing. Not owned.
    void SetJobRecord(IJobRecord* record, const wxString& drumName) {
        jobRecord = record;
        recordedDrum = drumName;
    }

    // Ends a running job as failed with `reason` (a MIDI port went away): the
    // failure is shown as any other, the work folder goes. Nothing without a job.
    void AbortJob(const wxString& reason);
    // Ends a running job silently, as the program closing does, and gives its
    // outcome (kClosed) with how far it got. Nothing without a job.
    JobOutcome CloseJob();

    // Holds the running job after the program in transit: no next step starts
    // until Resume. For a question asked while the job runs.
    void Pause();
    void Resume();
    // The running job; null when none runs.
    const CBankJob* GetJob() const { return job.get(); }

    void OnProgram(Protocol::ProgDump::Result result,
                   const Protocol::ProgDump::ProgramInfo& info) override;
    void OnAck(Protocol::ProgDump::Result result) override;

    // Whether a job runs (between BeginTransfer and EndTransfer). A job that fails
    // before its transfer begins has ended when GetBank or SendBank returns.
    bool IsRunning() const { return job != nullptr; }
    // How the last job ended (result kNone while one runs). Its warnings list what a
    // Get Bank saved that Send Bank cannot send back (OversizedProgramText), also
    // shown in a message box when the job completes.
    const JobOutcome& GetOutcome() const { return outcome; }
    // How far the running Send Bank has got (SendProgressText); empty while no
    // Send Bank runs. For a front end that stops the job by going away.
    wxString GetSendProgress() const;
    // The running job's work folder; empty when there is none.
    wxString GetWorkFolder() const;
    Protocol::ProgDump::CProgDump& GetHandler() { return *handler; }

private:
    // A new job: the drum's lock and the work folder; false (shown) when either fails.
    bool StartJob(JobKind kind, int32_t bank, const wxString& title,
                  const wxString& completionText);
    // Get Bank's job into `path`; `record` keeps a copy in the history.
    void StartGet(int32_t bank, const wxString& path, const wxString& completionText, bool record);
    // Whether the archive can be written where the user chose; shows why not.
    bool CheckDestination(const wxString& path);
    // Send Bank's checks and job, for an archive or a history entry.
    void StartSend(const wxString& path, int32_t bank, bool keepCopy, File::HistoryKind kind,
                   JobKind jobKind, const wxString& title, const wxString& completionText,
                   std::unique_ptr<File::CHistoryHold> hold = nullptr);
    // The steps that fetch bank `bank` into the history before it is overwritten.
    void AppendKeepCopy(int32_t bank, File::HistoryKind kind, const wxString& source);
    void RunQueue();
    // The running job's completion text with what its steps learnt: programs not
    // sent again, slots a restore could not empty, a copy that could not be kept.
    wxString CompletionText() const;
    // The step after the copy of the bank: compares it with the programs to send,
    // leaves out those the drum holds already and, with a preview, waits for the
    // user's answer (`wait`).
    Queue::StepResult PreviewSend(bool& wait, wxString& errorText);
    // Asks the front end about the previewed Send, then goes on or ends the job.
    void AskPreview();
    // Failure of a job that has begun its transfer. A Send Bank adds how far it got.
    void FailJob(wxString reason, JobResult result = JobResult::kFailed);
    // A refusal before the transfer begins: status and message box, the job gone.
    // A job refused before it was made (a destination or an entry that cannot be
    // used): status and message box, and the outcome says so.
    void RefuseBeforeJob(JobKind kind, const wxString& title, const wxString& text);
    void Refuse(const wxString& caption, const wxString& text,
                JobResult result = JobResult::kFailed);
    // After a completed Get Bank: a message box naming the programs in the warnings.
    void WarnOfOversized();
    // Takes the job down and keeps its outcome; then EndTransfer.
    void EndJob();
    // Takes the job down and keeps its outcome, without EndTransfer.
    void DropJob();

    IProgress* progress;
    std::unique_ptr<Protocol::ProgDump::CProgDump> handler;
    std::unique_ptr<CBankJob> job;
    JobOutcome outcome;
    File::CBankHistory* history = nullptr;
    IRestoreOffer* restoreOffer = nullptr;
    ISendPreview* sendPreview = nullptr;
    IJobRecord* jobRecord = nullptr;
    wxString recordedDrum;
    // The question the running job waits for; empty when none.
    wxString previewText;
    wxString drum;
    wxString lockOwner;
    std::chrono::milliseconds lockWait{0};
    std::function<void()> lockIdle;
};
