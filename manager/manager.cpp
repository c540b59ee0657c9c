#include "manager/manager.h"

#include <wx/filename.h>

#include "file/temp_folder.h"
#include "harl/ui/progress.h"
#include "manager/bank_check.h"
#include "queue/folder_zip.h"
#include "queue/program_entries.h"

namespace {

const char kGetBank[] = "Get Bank";
const char kSendBank[] = "Send Bank";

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
    progress->BeginTransfer();
    RunQueue();
}

void CManager::SendBank(const wxString& path, int32_t bank) {
    if (IsRunning())
        return;
    progress->SetStatus("Sending bank...");
    if (!StartFolder())
        return;
    CBankArchiveCheck check;
    if (!check.Run(path, tempFolder->path)) {
        FailSendBank(check.GetErrorText());
        return;
    }
    StartQueue(kSendBank,
               wxString::Format("File %s sent to Bank %d.", ArchiveName(path), bank + 1));
    for (const BankProgram& program : check.GetPrograms())
        queue->Append(std::make_unique<Queue::CProgramDownload>(handler.get(), program.path, bank,
                                                                program.slot));
    progress->BeginTransfer();
    RunQueue();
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
    // The job is taken down before the message box opens: its nested event loop must
    // not let a late answer drive steps of a failed job.
    tempFolder.reset();
    queue.reset();
    lastResult = result;
    failure = reason;
    Queue::ShowFailure(*progress, job.title, reason);
    progress->EndTransfer();
}

void CManager::AbortJob(const wxString& reason) {
    if (queue)
        FailJob(reason, JobResult::kPortGone);
}

void CManager::EndJob() {
    tempFolder.reset();
    queue.reset();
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
