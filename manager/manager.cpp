#include "manager/manager.h"

#include <wx/filename.h>

#include "file/folder.h"
#include "file/temp_folder.h"
#include "harl/ui/progress.h"
#include "harl/ui/restore_offer.h"
#include "manager/bank_check.h"
#include "manager/history_steps.h"
#include "queue/folder_zip.h"
#include "queue/program_entries.h"

namespace {

const char kGetBank[] = "Get Bank";
const char kSendBank[] = "Send Bank";
const char kRestoreBank[] = "Restore Bank";

// The archive's file name without folder and extension, as the completion texts show it.
wxString ArchiveName(const wxString& path) {
    return wxFileName(path).GetName();
}

} // namespace

CManager::CManager(IProgress* progress_, Pexa::Port::CPortBase* port)
    : progress(progress_), handler(std::make_unique<Protocol::ProgDump::CProgDump>(port, this)) {
}

CManager::~CManager() {
    tempFolder.reset();
    queue.reset();
    handler.reset();
}

wxString CManager::GetWorkFolder() const {
    return tempFolder ? tempFolder->path : wxString();
}

bool CManager::StartFolder() {
    lastResult = JobResult::kNone;
    failure.clear();
    tempFolder.reset();
    tempFolder = std::make_unique<File::TempFolder>();
    if (tempFolder->created)
        return true;
    failure = "Unable to create temp dir";
    progress->SetStatus(failure);
    tempFolder.reset();
    lastResult = JobResult::kFailed;
    return false;
}

void CManager::StartQueue(const wxString& title, const wxString& completionText) {
    queue = std::make_unique<Queue::CQueue>();
    job.title = title;
    job.completionText = completionText;
}

void CManager::GetBank(int32_t bank, const wxString& path) {
    if (IsRunning())
        return;
    progress->SetStatus("Getting bank...");
    if (!StartFolder())
        return;
    StartQueue(kGetBank,
               wxString::Format("Bank %d saved to file %s.", bank + 1, ArchiveName(path)));
    for (int32_t i = 0; i < kBankSlots; ++i) {
        const wxString name = wxString::Format("%s%cProgram %03d.%s", tempFolder->path,
                                               wxFileName::GetPathSeparator(), i, "vx4p");
        queue->Append(std::make_unique<Queue::CProgramUpload>(handler.get(), bank, i, name));
    }
    queue->Append(std::make_unique<Queue::CFolderZip>(tempFolder->path, path));
    if (history)
        queue->Append(std::make_unique<Queue::CRecordArchive>(history, path, bank));
    progress->BeginTransfer();
    RunQueue();
}

void CManager::SendBank(const wxString& path, int32_t bank, bool keepCopy) {
    if (IsRunning())
        return;
    StartSend(path, bank, keepCopy, File::HistoryKind::kBeforeSend, kSendBank,
              wxString::Format("File %s sent to Bank %d.", ArchiveName(path), bank + 1));
}

bool CManager::RestoreBank(long id) {
    if (IsRunning() || !history)
        return false;
    File::HistoryEntry entry;
    const File::HistoryResult found = history->Find(id, entry);
    if (found != File::HistoryResult::kOk) {
        lastResult = JobResult::kFailed;
        failure = wxString::Format("Unable to restore entry %ld: %s", id,
                                   File::GetHistoryResultName(found));
        progress->SetStatus(failure);
        progress->ShowMessage(kRestoreBank, failure, false);
        return false;
    }
    hold = history->Hold(entry);
    StartSend(history->PathOf(entry), entry.bank, true, File::HistoryKind::kBeforeRestore,
              kRestoreBank,
              wxString::Format("Bank %d restored as it was at %s.", entry.bank + 1,
                               entry.time.Format("%Y-%m-%d %H:%M:%S")));
    if (!IsRunning())
        hold.reset();
    return IsRunning();
}

void CManager::StartSend(const wxString& path, int32_t bank, bool keepCopy, File::HistoryKind kind,
                         const wxString& title, const wxString& completionText) {
    progress->SetStatus("Sending bank...");
    kept = File::HistoryEntry();
    keepSteps = 0;
    jobBank = bank;
    if (!StartFolder())
        return;
    CBankArchiveCheck check;
    if (!check.Run(path, tempFolder->path)) {
        FailSendBank(check.GetErrorText());
        return;
    }
    StartQueue(title, completionText);
    if (history && keepCopy)
        AppendKeepCopy(bank, kind, path);
    for (const BankProgram& program : check.GetPrograms())
        queue->Append(std::make_unique<Queue::CProgramDownload>(handler.get(), program.path, bank,
                                                                program.slot));
    progress->BeginTransfer();
    RunQueue();
}

void CManager::AppendKeepCopy(int32_t bank, File::HistoryKind kind, const wxString& source) {
    // Beside the unpacked archive, which the checks have listed already.
    const wxString folder = tempFolder->path + wxFileName::GetPathSeparator() + "bank as it was";
    if (!File::MakeFolder(folder))
        return;
    queue->Append(std::make_unique<Queue::CStatusStep>(
        progress, wxString::Format("Keeping a copy of Bank %d...", bank + 1)));
    for (int32_t i = 0; i < kBankSlots; ++i) {
        const wxString name = wxString::Format("%s%cProgram %03d.%s", folder,
                                               wxFileName::GetPathSeparator(), i, "vx4p");
        queue->Append(std::make_unique<Queue::CProgramUpload>(handler.get(), bank, i, name));
    }
    queue->Append(std::make_unique<Queue::CKeepBankCopy>(history, folder, folder + ".vx4_bank",
                                                         bank, kind, source, &kept));
    queue->Append(std::make_unique<Queue::CStatusStep>(progress, "Sending bank..."));
    keepSteps = queue->GetCount();
}

void CManager::FailSendBank(const wxString& text) {
    // Nothing will use the unpacked files: they go now, not at the next job.
    tempFolder.reset();
    lastResult = JobResult::kFailed;
    failure = text;
    progress->SetStatus(text);
    progress->ShowMessage(kSendBank, text, false);
}

void CManager::RunQueue() {
    wxString reason;
    switch (Queue::RunQueue(*queue, *progress, job, reason)) {
    case Queue::RunOutcome::kWaiting:
        return;
    case Queue::RunOutcome::kFailed:
        FailJob(reason);
        return;
    case Queue::RunOutcome::kCompleted:
        lastResult = JobResult::kCompleted;
        EndJob();
        return;
    case Queue::RunOutcome::kCancelled:
        lastResult = JobResult::kCancelled;
        EndJob();
        return;
    }
}

void CManager::FailJob(wxString reason, JobResult result) {
    // Which phase failed: the copy before anything was sent, or the sending itself.
    const uint32_t started = queue ? queue->GetNext() : 0;
    const bool beforeSending = started <= keepSteps;
    if (keepSteps > 0 && beforeSending)
        reason += wxString::Format(". No copy of Bank %d could be kept, so nothing was sent.",
                                   jobBank + 1);
    // Only once a program has gone in is the bank no longer as it was.
    const bool overwritten = started > keepSteps + 1;
    const File::HistoryEntry restorable = overwritten ? kept : File::HistoryEntry();
    // The job is taken down before the message box opens: its nested event loop must
    // not let a late answer drive steps of a failed job.
    tempFolder.reset();
    queue.reset();
    hold.reset();
    keepSteps = 0;
    lastResult = result;
    failure = reason;
    if (restorable.id != 0 && restoreOffer) {
        const wxString text = job.title + " failed: " + reason;
        progress->SetStatus(text);
        restoreOffer->OfferRestore(job.title, text, restorable.bank, restorable.id);
    } else {
        Queue::ShowFailure(*progress, job.title, reason);
    }
    progress->EndTransfer();
}

void CManager::EndJob() {
    tempFolder.reset();
    queue.reset();
    hold.reset();
    keepSteps = 0;
    progress->EndTransfer();
}

void CManager::OnProgram(int32_t result, const Protocol::ProgDump::ProgramInfo& info) {
    if (!queue)
        return;
    Queue::CQueueEntryBase* current = queue->GetCurrent();
    if (result == Protocol::ProgDump::kResultOk) {
        if (current && current->OnData(info) != Queue::kEntryOk) {
            FailJob(current->GetErrorText());
            return;
        }
        RunQueue();
        return;
    }
    if (result == Protocol::ProgDump::kResultNoReply)
        FailJob("No reply from drum", JobResult::kNoReply);
    else
        FailJob(current ? current->GetErrorText() : wxString("Unknown error"));
}

void CManager::OnAck(int32_t result) {
    if (!queue)
        return;
    if (result == Protocol::ProgDump::kResultOk) {
        RunQueue();
        return;
    }
    const wxString reason = handler->GetErrorText();
    FailJob(reason.empty() ? wxString("Unknown error") : reason,
            result == Protocol::ProgDump::kResultNoReply ? JobResult::kNoReply
                                                         : JobResult::kFailed);
}
