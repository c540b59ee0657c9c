#pragma once
// The bank manager: builds Get Bank and Send Bank as jobs of queue steps, runs them
// on the program dump handler's answers and reports through IProgress. It needs no
// window: any front end that implements IProgress can drive it.
#include <cstdint>
#include <memory>
#include <wx/string.h>

#include "protocol/progdump.h"
#include "queue/runner.h"

class IProgress;

namespace File {
struct TempFolder;
} // namespace File

namespace Pexa::Port {
class CPortBase;
} // namespace Pexa::Port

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
    // Nothing is sent unless every file passes the checks.
    void SendBank(const wxString& path, int32_t bank);

    // Ends a running job as failed with `reason` (a MIDI port went away): the
    // failure is shown as any other, the work folder goes. Nothing without a job.
    void AbortJob(const wxString& reason);

    void OnProgram(int32_t result, const Protocol::ProgDump::ProgramInfo& info) override;
    void OnAck(int32_t result) override;

    // Whether a job runs (between BeginTransfer and EndTransfer). A job that fails
    // before its transfer begins has ended when GetBank or SendBank returns.
    bool IsRunning() const { return queue != nullptr; }
    JobResult GetLastResult() const { return lastResult; }
    // Why the last job failed: what the texts show behind "<title> failed: ", or the
    // whole text of a refusal before the transfer; empty unless it failed.
    const wxString& GetFailure() const { return failure; }
    // The running job's work folder; empty when there is none.
    wxString GetWorkFolder() const;
    Protocol::ProgDump::CProgDump& GetHandler() { return *handler; }

private:
    bool StartFolder();
    void StartQueue(const wxString& title, const wxString& completionText);
    void RunQueue();
    // Failure of a job that has begun its transfer.
    void FailJob(wxString reason, JobResult result = JobResult::kFailed);
    // Failure before the transfer begins: status and message box, work folder removed.
    void FailSendBank(const wxString& text);
    // Removes the work folder and the queue with its steps, then EndTransfer.
    void EndJob();

    IProgress* progress;
    std::unique_ptr<Protocol::ProgDump::CProgDump> handler;
    std::unique_ptr<Queue::CQueue> queue;
    Queue::JobTexts job;
    std::unique_ptr<File::TempFolder> tempFolder;
    JobResult lastResult = JobResult::kNone;
    wxString failure;
};
