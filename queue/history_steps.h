#pragma once
// Queue steps that keep banks in the bank history: the copy of a bank fetched
// before it is overwritten, the copy of every archive Get Bank writes, and the
// status text that names the phase a job has reached.
#include <cstdint>
#include <wx/string.h>

#include "file/bank_history.h"
#include "queue/queue_entry_base.h"

class IProgress;

namespace Queue {

// Shows `text` in the status line when the job reaches it.
class CStatusStep : public CQueueEntryBase {
public:
    CStatusStep(IProgress* progress, const wxString& text);
    StepResult Run() override;
    bool IsImmediate() override { return true; }

private:
    IProgress* progress; // not owned
    wxString text;
};

// Packs the programs fetched into `folder` into `archivePath` and keeps that in the
// history. A bank without programs has nothing to lose: no entry, and no failure.
class CKeepBankCopy : public CQueueEntryBase {
public:
    CKeepBankCopy(File::CBankHistory* history, const wxString& folder, const wxString& archivePath,
                  int32_t bank, File::HistoryKind kind, const wxString& source,
                  File::HistoryEntry* kept);
    // kFailed when the copy could not be made or kept: the error text says why.
    StepResult Run() override;
    bool IsImmediate() override { return true; }

private:
    File::CBankHistory* history; // not owned
    wxString folder;
    wxString archivePath;
    int32_t bank;
    File::HistoryKind kind;
    wxString source;
    File::HistoryEntry* kept; // not owned; filled when an entry was made
};

// Keeps a copy of the archive a Get Bank has just written. The archive is the
// job's result, so a copy that cannot be kept does not fail it: `warning` gets
// the reason, which the job's completion then adds. `kept`, when given, gets the
// entry made.
class CRecordArchive : public CQueueEntryBase {
public:
    CRecordArchive(File::CBankHistory* history, const wxString& archivePath, int32_t bank,
                   wxString* warning, File::HistoryEntry* kept = nullptr);
    StepResult Run() override;
    bool IsImmediate() override { return true; }

private:
    File::CBankHistory* history; // not owned
    wxString archivePath;
    int32_t bank;
    wxString* warning;        // not owned
    File::HistoryEntry* kept; // not owned; may be null
};

} // namespace Queue
