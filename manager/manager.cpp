#include "manager/manager.h"

#include <algorithm>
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

// "1 to 12", "4", "1, 3 and 5 to 7": slot numbers as the user counts them.
wxString SlotRanges(std::vector<int32_t> slots) {
    std::sort(slots.begin(), slots.end());
    std::vector<wxString> parts;
    for (size_t i = 0; i < slots.size();) {
        size_t j = i;
        while (j + 1 < slots.size() && slots[j + 1] == slots[j] + 1)
            ++j;
        // Two neighbours read better as "7 and 8" than as a range.
        if (j <= i + 1) {
            parts.push_back(wxString::Format("%d", slots[i] + 1));
            i += 1;
            continue;
        }
        parts.push_back(wxString::Format("%d to %d", slots[i] + 1, slots[j] + 1));
        i = j + 1;
    }
    wxString text;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            text += i + 1 == parts.size() ? " and " : ", ";
        text += parts[i];
    }
    return text;
}

} // namespace

wxString SendProgressText(int32_t bank, size_t total, std::vector<int32_t> written) {
    const int shown = bank + 1;
    if (written.empty())
        return wxString::Format("None of the %d programs was written; Bank %d is unchanged.",
                                static_cast<int>(total), shown);
    const int count = static_cast<int>(written.size());
    const bool one = count == 1;
    const wxString slots = SlotRanges(std::move(written));
    return wxString::Format(
        "%d of %d programs %s written to Bank %d (%s %s); the other slots of Bank %d are "
        "unchanged.",
        count, static_cast<int>(total), one ? "was" : "were", shown, one ? "slot" : "slots", slots,
        shown);
}

CManager::CManager(IProgress* progress_, Pexa::Port::CPortBase* port)
    : progress(progress_), handler(std::make_unique<Protocol::ProgDump::CProgDump>(port, this)) {
}

CManager::~CManager() {
    tempFolder.reset();
    queue.reset();
    handler.reset();
}

wxString CManager::GetSendProgress() const {
    if (!IsSending())
        return wxString();
    return SendProgressText(
        sendBank, sendSlots.size(),
        std::vector<int32_t>(sendSlots.begin(), sendSlots.begin() + sendConfirmed));
}

wxString CManager::GetWorkFolder() const {
    return tempFolder ? tempFolder->path : wxString();
}

bool CManager::StartFolder() {
    lastResult = JobResult::kNone;
    failure.clear();
    warnings.clear();
    keepWarning.clear();
    sendBank = -1;
    sendSlots.clear();
    sendConfirmed = 0;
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
    handler->BeginJob();
    job.title = title;
    job.completionText = completionText;
}

void CManager::GetBank(int32_t bank, const wxString& path) {
    if (IsRunning())
        return;
    // The bank in the text tells the banks of a backup apart in a plain log.
    progress->SetStatus(wxString::Format("Getting bank %d...", bank + 1));
    // Learnt now, not after the drum has been read for a minute.
    if (!CheckDestination(path) || !StartFolder())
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
        queue->Append(std::make_unique<Queue::CRecordArchive>(history, path, bank,
                                                              &job.completionText, &keepWarning));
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
    lastResult = JobResult::kFailed;
    failure = text;
    progress->SetStatus(text);
    progress->ShowMessage(kGetBank, text, false);
    return false;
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
    for (const BankProgram& program : check.GetPrograms()) {
        queue->Append(std::make_unique<Queue::CProgramDownload>(handler.get(), program.path, bank,
                                                                program.slot, program.label));
        sendSlots.push_back(program.slot);
    }
    sendBank = bank;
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
    case Queue::RunOutcome::kEmptyBank:
        FailJob(reason, JobResult::kEmptyBank);
        return;
    case Queue::RunOutcome::kCompleted:
        lastResult = JobResult::kCompleted;
        EndJob();
        WarnOfOversized();
        // The status line has said it already; a front end without one reads it here.
        if (!keepWarning.empty())
            warnings.push_back(keepWarning);
        return;
    case Queue::RunOutcome::kCancelled:
        lastResult = JobResult::kCancelled;
        if (IsSending())
            progress->SetStatus(job.title + " cancelled. " + GetSendProgress());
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
    else if (IsSending())
        reason += ". " + GetSendProgress();
    // A program whose answer never came may have gone in all the same; one the
    // drum refused did not.
    const bool unanswered = result == JobResult::kNoReply || result == JobResult::kPortGone;
    const bool overwritten = sendConfirmed > 0 || (started > keepSteps && unanswered);
    const File::HistoryEntry restorable = overwritten ? kept : File::HistoryEntry();
    // The job is taken down before the message box opens: its nested event loop must
    // not let a late answer drive steps of a failed job.
    sendBank = -1;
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

void CManager::WarnOfOversized() {
    if (warnings.empty())
        return;
    wxString text = job.completionText + "\n";
    for (const wxString& warning : warnings)
        text += "\n" + warning;
    progress->ShowMessage(job.title, text, false);
}

void CManager::AbortJob(const wxString& reason) {
    if (queue)
        FailJob(reason, JobResult::kPortGone);
}

void CManager::EndJob() {
    sendBank = -1;
    tempFolder.reset();
    queue.reset();
    hold.reset();
    keepSteps = 0;
    progress->EndTransfer();
}

void CManager::OnProgram(Protocol::ProgDump::Result result,
                         const Protocol::ProgDump::ProgramInfo& info) {
    if (!queue)
        return;
    Queue::CQueueEntryBase* current = queue->GetCurrent();
    if (result == Protocol::ProgDump::Result::kOk) {
        // Saved all the same: the archive keeps what the drum holds.
        if (info.size > Protocol::ProgDump::kMaxSendSize)
            warnings.push_back(OversizedProgramText(info.program, info.size));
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
    if (!queue)
        return;
    if (result == Protocol::ProgDump::Result::kOk) {
        // Acknowledgements of the keep-copy fetches are not programs written.
        if (IsSending() && queue->GetNext() > keepSteps && sendConfirmed < sendSlots.size())
            ++sendConfirmed;
        RunQueue();
        return;
    }
    const wxString reason = handler->GetErrorText();
    FailJob(reason.empty() ? wxString("Unknown error") : reason,
            result == Protocol::ProgDump::Result::kNoReply ? JobResult::kNoReply
                                                           : JobResult::kFailed);
}
