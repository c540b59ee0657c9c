#pragma once
// The runner of a bank job: starts the queue's entries in order, reports the
// progress and the texts of the job's end through IProgress, and honours Cancel.
#include <cstdint>
#include <wx/string.h>

#include "queue/queue.h"

class IProgress;

namespace Queue {

enum class RunOutcome {
    kWaiting,   // a step waits for the drum; run again once it has been answered
    kCompleted, // the completion text is shown
    kCancelled, // "<title> cancelled" is shown
    kFailed,    // a step failed: nothing is shown yet, the caller ends the job and shows it
    kEmptyBank, // as kFailed, for a bank that holds no program
};

// The job's title ("Get Bank") and the status text of its completion.
struct JobTexts {
    wxString title;
    wxString completionText;
};

// The gauge's value with `started` of `count` entries started: the integer part of
// started / count * 100 in double precision; 0 for an empty queue.
int ProgressPercent(uint32_t started, uint32_t count);

// Runs entries until one waits for the drum, the queue is done, the user cancels or a
// step fails. Completion and Cancel show their status text here; a failure leaves its
// reason (the step's error text) in `failure`, for the caller to show with ShowFailure
// once the job is taken down. The caller ends the job for every outcome but kWaiting.
RunOutcome RunQueue(CQueue& queue, IProgress& progress, const JobTexts& job, wxString& failure);

// "<title> failed: <reason>" as the status line and in a message box with the error icon.
void ShowFailure(IProgress& progress, const wxString& title, const wxString& reason);

} // namespace Queue
