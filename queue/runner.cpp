/*
 * Works the queue off one entry at a time: RunQueue reports the share already started, reads
 * Cancel from the answer, starts the next entry, and returns once one fails or has to wait, so
 * that the caller can call it again to go on.
 */
#include "queue/runner.h"

#include "harl/ui/progress.h"

namespace Queue {

int ProgressPercent(uint32_t started, uint32_t count) {
    if (count == 0)
        return 0;
    // Divide first: 29 of 50 gives 57.99999999999999, which must stay 57.
    return static_cast<int>(static_cast<double>(started) / static_cast<double>(count) * 100.0);
}

void ShowFailure(IProgress& progress, const wxString& title, const wxString& reason) {
    const wxString text = title + " failed: " + reason;
    progress.SetStatus(text);
    progress.ShowMessage(title, text, false);
}

RunOutcome RunQueue(CQueue& queue, IProgress& progress, wxString& failure) {
    for (;;) {
        const float percent =
            static_cast<float>(ProgressPercent(queue.GetNext(), queue.GetCount()));
        // Asked before StartNext, so a cancel leaves the next entry unstarted.
        if (progress.SetProgress(percent) == ProgressAnswer::kCancel)
            return RunOutcome::kCancelled;
        CQueueEntryBase* entry = queue.StartNext();
        if (!entry)
            return RunOutcome::kCompleted;
        const StepResult result = entry->Run();
        if (result != StepResult::kOk) {
            // Filled in for kEmptyBank as well as kFailed.
            failure = entry->GetErrorText();
            return result == StepResult::kEmptyBank ? RunOutcome::kEmptyBank : RunOutcome::kFailed;
        }
        if (!entry->IsImmediate())
            return RunOutcome::kWaiting;
    }
}

} // namespace Queue
