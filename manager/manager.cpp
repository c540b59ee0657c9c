#include "manager/manager.h"

#include <algorithm>
#include <wx/filename.h>

#include "file/folder.h"
#include "file/temp_folder.h"
#include "harl/ui/progress.h"
#include "harl/ui/restore_offer.h"
#include "harl/ui/send_preview.h"
#include "manager/bank_check.h"
#include "manager/bank_slots.h"
#include "manager/job_record.h"
#include "manager/send_preview.h"
#include "pexa/bank/bank_numbers.h"
#include "queue/folder_zip.h"
#include "queue/history_steps.h"
#include "queue/program_entries.h"

using Pexa::Bank::ProgramFilePath;
using Pexa::Bank::ShownBankNumber;

namespace {

const char kGetBank[] = "Get Bank";
const char kSendBank[] = "Send Bank";
const char kRestoreBank[] = "Restore Bank";

// A step whose work the manager does; it waits for an answer when `run` says so.
class CManagerStep : public Queue::CQueueEntryBase {
public:
    using Work = std::function<Queue::StepResult(bool& wait, wxString& errorText)>;
    explicit CManagerStep(Work work_) : work(std::move(work_)) {}
    Queue::StepResult Run() override { return work(wait, errorText); }
    bool IsImmediate() override { return !wait; }

private:
    Work work;
    bool wait = false;
};

// The archive's file name without folder and extension, as the completion texts show it.
wxString ArchiveName(const wxString& path) {
    return wxFileName(path).GetName();
}

} // namespace

CManager::CManager(IProgress* progress_, Pexa::Port::CPortBase* port)
    : progress(progress_), handler(std::make_unique<Protocol::ProgDump::CProgDump>(port, this)) {
}

CManager::~CManager() {
    job.reset();
    handler.reset();
}

void CManager::SetDrum(const wxString& drumName, const wxString& programName,
                       std::chrono::milliseconds wait, std::function<void()> whileWaiting) {
    drum = drumName;
    lockOwner = programName;
    lockWait = wait;
    lockIdle = std::move(whileWaiting);
}

wxString CManager::GetSendProgress() const {
    return job ? job->GetSendProgress() : wxString();
}

wxString CManager::GetWorkFolder() const {
    return job ? job->GetFolder() : wxString();
}

bool CManager::StartJob(JobKind kind, int32_t bank, const wxString& title,
                        const wxString& completionText) {
    outcome = JobOutcome();
    // Taken before the job exists: answers that come while it waits belong to
    // another job and find none here.
    std::unique_ptr<File::CDrumLock> lock;
    if (!drum.empty())
        lock = std::make_unique<File::CDrumLock>(drum, lockOwner, lockWait, lockIdle);
    job = std::make_unique<CBankJob>(kind, bank, title, completionText);
    if (lock && lock->Result() != File::DrumLockResult::kOk) {
        const JobResult result = lock->Result() == File::DrumLockResult::kHeld
                                     ? JobResult::kDrumBusy
                                     : JobResult::kFailed;
        Refuse(title, lock->GetRefusal(), result);
        return false;
    }
    job->SetLock(std::move(lock));
    if (job->MakeFolder())
        return true;
    // No message box: nothing was asked of the drum yet.
    job->GetOutcome().reason = "Unable to create temp dir";
    job->GetOutcome().text = job->GetOutcome().reason;
    job->GetOutcome().result = JobResult::kFailed;
    progress->SetStatus(job->GetOutcome().text);
    DropJob();
    return false;
}

void CManager::GetBank(int32_t bank, const wxString& path) {
    if (IsRunning())
        return;
    // The bank in the text tells the banks of a backup apart in a plain log.
    progress->SetStatus(wxString::Format("Getting bank %d...", ShownBankNumber(bank)));
    // Learnt now, not after the drum has been read for a minute.
    if (!CheckDestination(path))
        return;
    StartGet(
        bank, path,
        wxString::Format("Bank %d saved to file %s.", ShownBankNumber(bank), ArchiveName(path)),
        true);
}

void CManager::ReadBank(int32_t bank, const wxString& path) {
    if (IsRunning())
        return;
    progress->SetStatus(
        wxString::Format("Reading Bank %d from the drum...", ShownBankNumber(bank)));
    StartGet(bank, path, wxString::Format("Bank %d read from the drum.", ShownBankNumber(bank)),
             false);
}

void CManager::StartGet(int32_t bank, const wxString& path, const wxString& completionText,
                        bool record) {
    if (!StartJob(JobKind::kGet, bank, kGetBank, completionText))
        return;
    job->GetOutcome().file = path;
    job->GetOutcome().look = !record;
    handler->BeginJob();
    Queue::CQueue& queue = job->GetQueue();
    for (int32_t i = 0; i < kBankSlots; ++i)
        queue.Append(std::make_unique<Queue::CProgramUpload>(handler.get(), bank, i,
                                                             ProgramFilePath(job->GetFolder(), i)));
    queue.Append(std::make_unique<Queue::CFolderZip>(job->GetFolder(), path));
    if (history && record)
        queue.Append(std::make_unique<Queue::CRecordArchive>(
            history, path, bank, job->GetKeepWarningSlot(), job->GetRecordedSlot()));
    progress->BeginTransfer();
    RunQueue();
}

bool CManager::CheckDestination(const wxString& path) {
    wxString folder = wxFileName(path).GetPath();
    if (folder.empty())
        folder = wxFileName::GetCwd();
    wxString text;
    if (wxFileName::DirExists(path))
        text = wxString::Format("%s is a folder, not a bank file", path);
    else if (!wxFileName::DirExists(folder))
        text = wxString::Format("Folder %s does not exist", folder);
    else if (!wxFileName::IsDirWritable(folder))
        text = wxString::Format("Folder %s cannot be written to", folder);
    else
        return true;
    RefuseBeforeJob(JobKind::kGet, kGetBank, text);
    return false;
}

void CManager::SendBank(const wxString& path, int32_t bank, bool keepCopy) {
    if (IsRunning())
        return;
    StartSend(
        path, bank, keepCopy, File::HistoryKind::kBeforeSend, JobKind::kSend, kSendBank,
        wxString::Format("File %s sent to Bank %d.", ArchiveName(path), ShownBankNumber(bank)));
}

bool CManager::RestoreBank(long id) {
    if (IsRunning() || !history)
        return false;
    File::HistoryEntry entry;
    const File::HistoryResult found = history->Find(id, entry);
    if (found != File::HistoryResult::kOk) {
        RefuseBeforeJob(JobKind::kRestore, kRestoreBank,
                        wxString::Format("Unable to restore entry %ld: %s", id,
                                         File::GetHistoryResultName(found)));
        return false;
    }
    StartSend(history->PathOf(entry), entry.bank, true, File::HistoryKind::kBeforeRestore,
              JobKind::kRestore, kRestoreBank, entry.time.Format("%Y-%m-%d %H:%M:%S"),
              history->Hold(entry));
    if (IsRunning())
        job->GetOutcome().entry = id;
    else
        outcome.entry = id;
    return IsRunning();
}

void CManager::StartSend(const wxString& path, int32_t bank, bool keepCopy, File::HistoryKind kind,
                         JobKind jobKind, const wxString& title, const wxString& completionText,
                         std::unique_ptr<File::CHistoryHold> hold) {
    progress->SetStatus("Sending bank...");
    if (!StartJob(jobKind, bank, title, completionText))
        return;
    job->SetHold(std::move(hold));
    CBankArchiveCheck check;
    if (!check.Run(path, job->GetFolder())) {
        // The unpacked files go with the job.
        Refuse(kSendBank, check.GetErrorText());
        return;
    }
    job->SetSending(check.GetSlots());
    handler->BeginJob();
    if (history && keepCopy)
        AppendKeepCopy(bank, kind, path);
    for (const BankProgram& program : check.GetPrograms()) {
        auto step = std::make_unique<Queue::CProgramDownload>(handler.get(), program.path, bank,
                                                              program.slot, program.label);
        job->AddSend(program.slot, step.get());
        job->GetQueue().Append(std::move(step));
    }
    progress->BeginTransfer();
    RunQueue();
}

void CManager::AppendKeepCopy(int32_t bank, File::HistoryKind kind, const wxString& source) {
    // Beside the unpacked archive, which the checks have listed already.
    const wxString folder = job->GetFolder() + wxFileName::GetPathSeparator() + "bank as it was";
    if (!File::MakeFolder(folder))
        return;
    Queue::CQueue& queue = job->GetQueue();
    queue.Append(std::make_unique<Queue::CStatusStep>(
        progress, wxString::Format("Keeping a copy of Bank %d...", ShownBankNumber(bank))));
    for (int32_t i = 0; i < kBankSlots; ++i)
        queue.Append(std::make_unique<Queue::CProgramUpload>(handler.get(), bank, i,
                                                             ProgramFilePath(folder, i)));
    queue.Append(std::make_unique<Queue::CKeepBankCopy>(history, folder,
                                                        folder + "." + Pexa::Bank::kBankExtension,
                                                        bank, kind, source, job->GetKeptSlot()));
    queue.Append(std::make_unique<CManagerStep>(
        [this](bool& wait, wxString& errorText) { return PreviewSend(wait, errorText); }));
    queue.Append(std::make_unique<Queue::CStatusStep>(progress, "Sending bank..."));
    job->SetKeepFolder(folder);
    job->SetKeepSteps(queue.GetCount());
}

Queue::StepResult CManager::PreviewSend(bool& wait, wxString& errorText) {
    // The copy's files are still in its folder: the bank as it is, slot by slot.
    wxArrayString onDrum;
    for (int32_t slot = 0; slot < kBankSlots; ++slot) {
        const wxString name = ProgramFilePath(job->GetKeepFolder(), slot);
        if (wxFileName::FileExists(name))
            onDrum.Add(name);
    }
    CBankSlots asItIs;
    wxString error;
    if (!ReadProgramFiles(onDrum, job->GetKeepFolder(), "the bank as it was", asItIs, error)) {
        errorText = error;
        return Queue::StepResult::kFailed;
    }
    // The programs to send were read by the archive's checks.
    const SendPreview preview = ::PreviewSend(asItIs, job->GetSending());
    job->SkipSlots(preview.same);
    // Nothing to ask when nothing would be written.
    if (sendPreview && preview.WritesAnything()) {
        previewText =
            job->GetKind() == JobKind::kRestore
                ? RestorePreviewText(preview, job->GetBank(), job->GetTexts().completionText)
                : SendPreviewText(preview, job->GetBank());
        wait = true;
    }
    return Queue::StepResult::kOk;
}

void CManager::AskPreview() {
    CBankJob* asked = job.get();
    const wxString text = previewText;
    previewText.clear();
    // Nothing is in flight; whatever the drum sends meanwhile waits for the answer.
    asked->paused = true;
    const bool send = sendPreview->ConfirmSend(
        asked->GetKind() == JobKind::kRestore ? PreviewKind::kRestore : PreviewKind::kSend,
        asked->GetBank(), text);
    // The question's own event loop may have ended the job (a port gone, the
    // program closing); then there is nothing left to go on with.
    if (job.get() != asked)
        return;
    job->paused = false;
    job->stalled = false;
    if (send) {
        RunQueue();
        return;
    }
    JobOutcome& ending = job->GetOutcome();
    ending.result = JobResult::kCancelled;
    ending.text = job->GetTexts().title + " cancelled. " + job->GetSendProgress();
    progress->SetStatus(ending.text);
    EndJob();
}

void CManager::RefuseBeforeJob(JobKind kind, const wxString& title, const wxString& text) {
    outcome = JobOutcome();
    outcome.kind = kind;
    outcome.title = title;
    outcome.result = JobResult::kFailed;
    outcome.reason = text;
    outcome.text = text;
    progress->SetStatus(text);
    progress->ShowMessage(title, text, false);
}

void CManager::Refuse(const wxString& caption, const wxString& text, JobResult result) {
    JobOutcome& ended = job->GetOutcome();
    ended.result = result;
    ended.reason = text;
    ended.text = text;
    DropJob();
    progress->SetStatus(text);
    progress->ShowMessage(caption, text, false);
}

void CManager::Pause() {
    if (job)
        job->paused = true;
}

void CManager::Resume() {
    if (!job || !job->paused)
        return;
    job->paused = false;
    if (job->stalled) {
        job->stalled = false;
        RunQueue();
    }
}

void CManager::RunQueue() {
    if (job->paused) {
        job->stalled = true;
        return;
    }
    wxString reason;
    switch (Queue::RunQueue(job->GetQueue(), *progress, reason)) {
    case Queue::RunOutcome::kWaiting:
        if (!previewText.empty())
            AskPreview();
        return;
    case Queue::RunOutcome::kFailed:
        FailJob(reason);
        return;
    case Queue::RunOutcome::kEmptyBank:
        FailJob(reason, JobResult::kEmptyBank);
        return;
    case Queue::RunOutcome::kCompleted: {
        JobOutcome& ending = job->GetOutcome();
        ending.result = JobResult::kCompleted;
        if (job->GetKind() == JobKind::kRestore)
            ending.notUndone = job->FindNotUndone();
        ending.text = CompletionText();
        // One status for the end, whole: a front end that logs every status (the
        // tool) then has one line for it.
        progress->SetStatus(ending.text);
        const wxString keepWarning = *job->GetKeepWarningSlot();
        EndJob();
        WarnOfOversized();
        // The status line has said it already; a front end without one reads it here.
        if (!keepWarning.empty())
            outcome.warnings.push_back(keepWarning);
        return;
    }
    case Queue::RunOutcome::kCancelled: {
        JobOutcome& ending = job->GetOutcome();
        ending.result = JobResult::kCancelled;
        ending.text = job->GetTexts().title + " cancelled";
        if (job->GetKind() != JobKind::kGet)
            ending.text += ". " + job->GetSendProgress();
        progress->SetStatus(ending.text);
        const bool offer = ending.Restorable() && restoreOffer;
        EndJob();
        // Cancel leaves the bank as a failure does: the same offer.
        if (offer)
            restoreOffer->OfferRestore(outcome.title, outcome.text, outcome.bank, outcome.undo.id);
        return;
    }
    }
}

wxString CManager::CompletionText() const {
    const JobOutcome& ending = job->GetOutcome();
    const bool restore = job->GetKind() == JobKind::kRestore;
    wxString text = job->GetTexts().completionText;
    if (restore)
        text = RestoredText(job->GetBank(), text, ending.notUndone);
    if (!ending.skipped.empty()) {
        // A restore keeps its own words: the bank is as it was, whatever it took.
        if (ending.skipped.size() == ending.programs && restore)
            text += " Every program was on the drum already: nothing was written.";
        else if (ending.skipped.size() == ending.programs)
            text = wxString::Format("Bank %d already holds every program of the file: "
                                    "nothing was written.",
                                    ShownBankNumber(job->GetBank()));
        else
            text += wxString::Format(" %zu of the %zu programs %s on the drum already "
                                     "and %s not sent again.",
                                     ending.skipped.size(), ending.programs,
                                     ending.skipped.size() == 1 ? "was" : "were",
                                     ending.skipped.size() == 1 ? "was" : "were");
    }
    // A Get whose copy could not be kept still saved its file: said, not failed.
    const wxString& keepWarning = *job->GetKeepWarningSlot();
    if (!keepWarning.empty())
        text += " " + keepWarning + ".";
    return text;
}

void CManager::FailJob(wxString reason, JobResult result) {
    JobOutcome& ending = job->GetOutcome();
    // Which phase failed: the copy before anything was sent, or the sending itself.
    const uint32_t started = job->GetQueue().GetNext();
    const uint32_t keepSteps = job->GetKeepSteps();
    const bool beforeSending = started <= keepSteps;
    if (keepSteps > 0 && beforeSending)
        reason += wxString::Format(". No copy of Bank %d could be kept, so nothing was sent.",
                                   ShownBankNumber(job->GetBank()));
    else if (job->IsSending())
        reason += ". " + job->GetSendProgress();
    // A program whose answer never came may have gone in all the same; one the
    // drum refused did not.
    const bool unanswered = result == JobResult::kNoReply || result == JobResult::kPortGone;
    if (job->IsSending() && unanswered)
        ending.overwritten = true;
    ending.result = result;
    ending.reason = reason;
    ending.text = job->GetTexts().title + " failed: " + reason;
    // The job is taken down before the message box opens: its nested event loop must
    // not let a late answer drive steps of a failed job.
    DropJob();
    progress->SetStatus(outcome.text);
    if (outcome.Restorable() && restoreOffer)
        restoreOffer->OfferRestore(outcome.title, outcome.text, outcome.bank, outcome.undo.id);
    else
        progress->ShowMessage(outcome.title, outcome.text, false);
    progress->EndTransfer();
}

void CManager::WarnOfOversized() {
    if (outcome.warnings.empty())
        return;
    wxString text = outcome.text + "\n";
    for (const wxString& warning : outcome.warnings)
        text += "\n" + warning;
    progress->ShowMessage(outcome.title, text, false);
}

void CManager::AbortJob(const wxString& reason) {
    if (job)
        FailJob(reason, JobResult::kPortGone);
}

JobOutcome CManager::CloseJob() {
    if (!job)
        return JobOutcome();
    JobOutcome& ending = job->GetOutcome();
    ending.result = JobResult::kClosed;
    // The program in transit may have gone in.
    if (job->IsSending() && job->GetQueue().GetNext() > job->GetKeepSteps())
        ending.overwritten = true;
    ending.text = job->GetTexts().title + " stopped: the program closed. " + job->GetSendProgress();
    DropJob();
    return outcome;
}

void CManager::DropJob() {
    outcome = job->GetOutcome();
    job.reset();
    // After the job has let go of the drum and its files: the record never
    // holds up the next job.
    if (jobRecord)
        jobRecord->RecordJob(outcome, recordedDrum, history);
}

void CManager::EndJob() {
    DropJob();
    progress->EndTransfer();
}

void CManager::OnProgram(Protocol::ProgDump::Result result,
                         const Protocol::ProgDump::ProgramInfo& info) {
    if (!job)
        return;
    Queue::CQueueEntryBase* current = job->GetQueue().GetCurrent();
    if (result == Protocol::ProgDump::Result::kOk) {
        // Saved all the same: the archive keeps what the drum holds.
        if (info.size > Protocol::ProgDump::kMaxSendSize)
            job->GetOutcome().warnings.push_back(OversizedProgramText(info.program, info.size));
        if (current && current->OnData(info) != Queue::StepResult::kOk) {
            FailJob(current->GetErrorText());
            return;
        }
        RunQueue();
        return;
    }
    if (result == Protocol::ProgDump::Result::kNoReply)
        FailJob("No reply from drum", JobResult::kNoReply);
    else
        FailJob(current ? current->GetErrorText() : wxString("Unknown error"));
}

void CManager::OnAck(Protocol::ProgDump::Result result) {
    if (!job)
        return;
    if (result == Protocol::ProgDump::Result::kOk) {
        job->OnConfirmed();
        RunQueue();
        return;
    }
    if (result != Protocol::ProgDump::Result::kNoReply)
        job->OnRefused();
    const wxString reason = handler->GetErrorText();
    FailJob(reason.empty() ? wxString("Unknown error") : reason,
            result == Protocol::ProgDump::Result::kNoReply ? JobResult::kNoReply
                                                           : JobResult::kFailed);
}
