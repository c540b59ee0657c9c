#pragma once
// The runner of a bank job: starts the queue's entries in order, reports the
// progress through IProgress, and honours Cancel.
#include <cstdint>
#include <wx/string.h>

#include "queue/queue.h"

class IProgress;

namespace Queue {

// How a run ended. The runner shows none of the job's end: the caller, who
// knows what the steps learnt on the way, shows it once.
enum class RunOutcome {
    kWaiting,   // a step waits for the drum; run again once it has been answered
    kCompleted, // every step is done
    kCancelled, // the user cancelled
    kFailed,    // a step failed
    kEmptyBank, // as kFailed, for a bank that holds no program
};

// The gauge's value with `started` of `count` entries started: the integer part of
// started / count * 100 in double precision; 0 for an empty queue.
int ProgressPercent(uint32_t started, uint32_t count);

// Runs entries until one waits for the drum, the queue is done, the user cancels or a
// step fails. A failure leaves its reason (the step's error text) in `failure`, for
// the caller to show once the job is taken down. The caller ends the job for every
// outcome but kWaiting.
RunOutcome RunQueue(CQueue& queue, IProgress& progress, wxString& failure);

// "<title> failed: <reason>" as the status line and in a message box with the error icon.
void ShowFailure(IProgress& progress, const wxString& title, const wxString& reason);

} // namespace Queue
