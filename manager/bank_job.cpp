/*
 * Runs the bookkeeping of one bank transfer and words it for the user. A job that sends may begin
 * with `keepSteps` steps that fetch a copy of the bank; the send steps follow, in the order of
 * `sendSlots`. The queue's position therefore tells both the phase and the slot in transit.
 * OnConfirmed and OnRefused record that slot in `outcome`, and the progress texts are made from
 * it.
 */
#include "manager/bank_job.h"

#include <algorithm>
#include <wx/filename.h>

#include "pexa/bank/bank_numbers.h"

using Pexa::Bank::ShownBankNumber;
using Pexa::Bank::ShownSlotNumber;

namespace {

const char kKeepCopyName[] = "Keep a copy";

} // namespace

const char* GetJobResultName(JobResult result) {
    switch (result) {
    case JobResult::kNone:
        return "None";
    case JobResult::kCompleted:
        return "Completed";
    case JobResult::kCancelled:
        return "Cancelled";
    case JobResult::kFailed:
        return "Failed";
    case JobResult::kNoReply:
        return "No reply from drum";
    case JobResult::kPortGone:
        return "MIDI port went away";
    case JobResult::kEmptyBank:
        return "Bank is empty";
    case JobResult::kDrumBusy:
        return "Drum is in use";
    case JobResult::kClosed:
        return "Closed";
    }
    return "Unknown";
}

// Words slots as the user counts them, from 1: slots 5, 0, 1, 4 and 6 become "1, 2 and 5 to 7".
// Taken by value because it is sorted here; no slots give an empty text.
wxString SlotRanges(std::vector<int32_t> slots) {
    std::sort(slots.begin(), slots.end());
    std::vector<wxString> parts;
    for (size_t i = 0; i < slots.size();) {
        size_t j = i;
        while (j + 1 < slots.size() && slots[j + 1] == slots[j] + 1)
            ++j;
        // Two neighbours read better as "7 and 8" than as a range.
        if (j <= i + 1) {
            // Puts out one slot only; the second of a pair is handled by the next pass as a single
            // one.
            parts.push_back(wxString::Format("%d", ShownSlotNumber(slots[i])));
            i += 1;
            continue;
        }
        parts.push_back(
            wxString::Format("%d to %d", ShownSlotNumber(slots[i]), ShownSlotNumber(slots[j])));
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

wxString SendProgressText(int32_t bank, size_t total, std::vector<int32_t> written) {
    const int shown = ShownBankNumber(bank);
    if (written.empty())
        return wxString::Format("None of the %d programs was written; Bank %d is unchanged.",
                                static_cast<int>(total), shown);
    // Counted now, because `written` is moved away below.
    const int count = static_cast<int>(written.size());
    const bool one = count == 1;
    const wxString slots = SlotRanges(std::move(written));
    return wxString::Format(
        "%d of %d programs %s written to Bank %d (%s %s); the other slots of Bank %d are "
        "unchanged.",
        count, static_cast<int>(total), one ? "was" : "were", shown, one ? "slot" : "slots", slots,
        shown);
}

wxString RestoredText(int32_t bank, const wxString& time, const std::vector<int32_t>& notUndone) {
    wxString text =
        wxString::Format("Bank %d restored as it was at %s", ShownBankNumber(bank), time);
    if (notUndone.empty())
        return text + ".";
    const bool one = notUndone.size() == 1;
    return text + wxString::Format(", except %s %s, which %s empty then and still %s the "
                                   "program%s sent since (a drum cannot empty a slot).",
                                   one ? "slot" : "slots", SlotRanges(notUndone),
                                   one ? "was" : "were", one ? "holds" : "hold", one ? "" : "s");
}

CBankJob::CBankJob(JobKind kind, int32_t bank, const wxString& title,
                   const wxString& completionText)
    : queue(std::make_unique<Queue::CQueue>()) {
    outcome.kind = kind;
    outcome.bank = bank;
    outcome.title = title;
    texts.title = title;
    texts.completionText = completionText;
}

// Explicit resets keep this order whatever the order in which the members are declared.
CBankJob::~CBankJob() {
    // The steps go before the folder they write into; the drum is let go last.
    queue.reset();
    tempFolder.reset();
    hold.reset();
    lock.reset();
}

bool CBankJob::MakeFolder() {
    tempFolder = std::make_unique<File::TempFolder>();
    if (tempFolder->created)
        return true;
    // Without the object GetFolder answers with an empty path, not with a folder that was never
    // made.
    tempFolder.reset();
    return false;
}

const wxString& CBankJob::GetFolder() const {
    // Static, so that the reference returned outlives the call.
    static const wxString none;
    return tempFolder ? tempFolder->path : none;
}

// The position counts the steps started: with 3 keep steps, 3 is still the last fetch and 4 the
// first send.
bool CBankJob::IsSending() const {
    return outcome.kind != JobKind::kGet && queue->GetNext() > keepSteps;
}

bool CBankJob::IsKeepingCopy() const {
    return keepSteps > 0 && queue->GetNext() <= keepSteps;
}

// The count in `confirmed` stops at the number of slots, so surplus acknowledgements record
// nothing.
void CBankJob::OnConfirmed() {
    // Acknowledgements of the keep-copy fetches are not programs written.
    if (IsSending() && confirmed < sendSlots.size()) {
        // With 3 keep steps and the queue at 5, the second send is in transit, which is
        // sendSlots[1].
        const uint32_t started = queue->GetNext() - keepSteps;
        // The program in transit is the last one started.
        if (started >= 1 && started <= sendSlots.size())
            outcome.written.push_back(sendSlots[started - 1]);
        ++confirmed;
        outcome.overwritten = true;
    }
}

void CBankJob::OnRefused() {
    // While the copy is still being fetched this can wrap round to a huge number; the IsSending
    // test below keeps it from being used.
    const uint32_t started = queue->GetNext() - keepSteps;
    if (IsSending() && started >= 1 && started <= sendSlots.size())
        outcome.refused.push_back(sendSlots[started - 1]);
}

wxString CBankJob::GetPhaseName() const {
    return IsKeepingCopy() ? wxString(kKeepCopyName) : texts.title;
}

wxString CBankJob::GetSendProgress() const {
    if (outcome.kind == JobKind::kGet)
        return wxString();
    // Skipped slots leave the total: 50 slots with 2 skipped read as "of 48 programs".
    return SendProgressText(outcome.bank, sendSlots.size() - outcome.skipped.size(),
                            outcome.written);
}

// Relies on `sendSteps` and `sendSlots` running in parallel, one step for each slot at the same
// index. Slots that this job does not send are ignored.
void CBankJob::SkipSlots(const std::vector<int32_t>& slots) {
    for (size_t i = 0; i < sendSlots.size(); ++i) {
        if (std::find(slots.begin(), slots.end(), sendSlots[i]) == slots.end())
            continue;
        sendSteps[i]->Skip();
        outcome.skipped.push_back(sendSlots[i]);
    }
}

wxString CBankJob::DescribeDrum() const {
    if (outcome.kind == JobKind::kGet)
        return wxString::Format("Bank %d is only read; the drum loses nothing.",
                                ShownBankNumber(outcome.bank));
    // Asked before the send progress, which would already speak of programs not written although
    // no send has begun.
    if (IsKeepingCopy())
        return wxString::Format("A copy of Bank %d is being kept; nothing has been sent yet and "
                                "Bank %d is unchanged.",
                                ShownBankNumber(outcome.bank), ShownBankNumber(outcome.bank));
    return GetSendProgress();
}

// Finds the slots that keep their program because this job has nothing to send there. If the kept
// copy has files for slots 0, 1 and 2 and the job sends 0 and 1, the answer is slot 2. Without a
// kept copy the list is empty, as there is nothing to compare with.
std::vector<int32_t> CBankJob::FindNotUndone() const {
    std::vector<int32_t> slots;
    if (keepFolder.empty())
        return slots;
    for (int32_t slot = 0; slot < Pexa::Bank::kBankSlots; ++slot) {
        const bool filled = wxFileName::FileExists(Pexa::Bank::ProgramFilePath(keepFolder, slot));
        const bool sent = std::find(sendSlots.begin(), sendSlots.end(), slot) != sendSlots.end();
        if (filled && !sent)
            slots.push_back(slot);
    }
    return slots;
}
