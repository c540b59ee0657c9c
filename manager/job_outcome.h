#pragma once
// How a bank job ended, as one value that every front end reads: the window
// shows its texts, the tool turns it into output and an exit code. Nobody needs
// to read the texts back to learn what happened.
#include <cstdint>
#include <vector>
#include <wx/string.h>

#include "file/bank_history.h"
#include "manager/bank_slots.h"

enum class JobKind {
    kGet,     // Get Bank: a bank into an archive
    kSend,    // Send Bank: an archive into a bank
    kRestore, // a history entry back into its bank
};

enum class JobResult {
    kNone,      // no job yet, or one is running
    kCompleted, // completion text shown
    kCancelled, // "<title> cancelled" shown
    kFailed,    // failure shown, before or during the transfer
    kNoReply,   // failure shown: the drum did not answer in time
    kPortGone,  // failure shown: a MIDI port of the drum went away
    kEmptyBank, // failure shown: the bank fetched holds no program
    kDrumBusy,  // not started: another job holds the drum
    kClosed,    // stopped silently: the program closed under it
};

// Fixed English name of a result, for logs and tests.
const char* GetJobResultName(JobResult result);

struct JobOutcome {
    JobKind kind = JobKind::kGet;
    JobResult result = JobResult::kNone;
    // "Get Bank", "Send Bank" or "Restore Bank".
    wxString title;
    // Bank index 0 to 7; -1 before a job was asked for.
    int32_t bank = -1;
    // The bank file a Get Bank writes; empty for the other jobs.
    wxString file;
    // A Get Bank that reads the bank for a look (CManager::ReadBank): its file is
    // the caller's, no bank file of the user's.
    bool look = false;
    // The whole text the job ended with, as the status line showed it (the
    // completion, "<title> cancelled. ...", "<title> failed: ...", a refusal).
    wxString text;
    // Why it failed or was refused, as behind "<title> failed: "; empty otherwise.
    wxString reason;
    // Programs a Send or Restore was to send.
    size_t programs = 0;
    // The programs of a Send or Restore by slot, as the archive's checks read them.
    CBankSlots sending;
    // Slots (0 to 49) the drum confirmed, in sending order.
    std::vector<int32_t> written;
    // Slots whose program the drum held already: not sent again.
    std::vector<int32_t> skipped;
    // Slots the drum refused.
    std::vector<int32_t> refused;
    // Slots a restore could not empty: empty in the entry, filled in the drum.
    std::vector<int32_t> notUndone;
    // A restore: the history entry it sends back; 0 otherwise.
    long entry = 0;
    // The copy of the bank as it was before this job wrote to it; id 0 for none.
    File::HistoryEntry undo;
    // The copy a Get Bank kept of the file it wrote; id 0 for none.
    File::HistoryEntry kept;
    // Whether the bank may hold something else now than before the job: a program
    // confirmed, or one sent whose answer never came.
    bool overwritten = false;
    // Notes that do not fail the job (programs too large to send back, ...).
    std::vector<wxString> warnings;

    bool Completed() const { return result == JobResult::kCompleted; }
    // A restore of `undo` is worth offering: the bank was touched and a copy exists.
    bool Restorable() const { return overwritten && undo.id != 0 && !Completed(); }
};
