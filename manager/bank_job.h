#pragma once
// One bank job (Get Bank, Send Bank, Restore Bank with its keep-a-copy phase):
// its queue, work folder, lock on the drum and how far it has got. It ends in
// one JobOutcome. The manager runs it on the program dump handler's answers.
#include <cstdint>
#include <memory>
#include <vector>
#include <wx/arrstr.h>
#include <wx/string.h>

#include "file/bank_history.h"
#include "file/drum_lock.h"
#include "file/temp_folder.h"
#include "manager/bank_slots.h"
#include "manager/job_outcome.h"
#include "queue/program_entries.h"
#include "queue/queue.h"
#include "queue/runner.h"

// The job's title ("Get Bank") and the status text of its completion.
struct JobTexts {
    wxString title;
    wxString completionText;
};

class CBankJob {
public:
    CBankJob(JobKind kind, int32_t bank, const wxString& title, const wxString& completionText);
    ~CBankJob();
    CBankJob(const CBankJob&) = delete;
    CBankJob& operator=(const CBankJob&) = delete;

    JobKind GetKind() const { return outcome.kind; }
    int32_t GetBank() const { return outcome.bank; }
    const JobTexts& GetTexts() const { return texts; }
    Queue::CQueue& GetQueue() { return *queue; }
    const Queue::CQueue& GetQueue() const { return *queue; }
    JobOutcome& GetOutcome() { return outcome; }
    const JobOutcome& GetOutcome() const { return outcome; }

    // The work folder; false when it could not be made.
    bool MakeFolder();
    const wxString& GetFolder() const;
    // Where the keep-a-copy phase fetches the bank as it is.
    void SetKeepFolder(const wxString& folder) { keepFolder = folder; }
    const wxString& GetKeepFolder() const { return keepFolder; }
    // Steps of the keep-a-copy phase; 0 without one.
    void SetKeepSteps(uint32_t steps) { keepSteps = steps; }
    uint32_t GetKeepSteps() const { return keepSteps; }
    // A program to send: its slot and the step that sends it (owned by the queue;
    // valid until it starts).
    void AddSend(int32_t slot, Queue::CProgramDownload* step) {
        sendSlots.push_back(slot);
        sendSteps.push_back(step);
        outcome.programs = sendSlots.size();
    }
    // The slots the programs go to, in sending order.
    const std::vector<int32_t>& GetSendSlots() const { return sendSlots; }
    // The bank being sent, as the archive's checks read it.
    void SetSending(const CBankSlots& bank) { outcome.sending = bank; }
    const CBankSlots& GetSending() const { return outcome.sending; }
    // Leaves out the programs of `slots`, which the drum holds already. Only before
    // the first program is sent.
    void SkipSlots(const std::vector<int32_t>& slots);
    void SetLock(std::unique_ptr<File::CDrumLock> drumLock) { lock = std::move(drumLock); }
    void SetHold(std::unique_ptr<File::CHistoryHold> entryHold) { hold = std::move(entryHold); }
    // Where a Get's history step says why it kept no copy; empty when it kept one.
    wxString* GetKeepWarningSlot() { return &keepWarning; }
    // Where the keep-a-copy step reports the copy it kept.
    File::HistoryEntry* GetKeptSlot() { return &outcome.undo; }
    // Where a Get's history step reports the copy it kept of the file.
    File::HistoryEntry* GetRecordedSlot() { return &outcome.kept; }

    // Whether programs are being sent (the keep-a-copy phase is over).
    bool IsSending() const;
    // Whether the keep-a-copy phase runs now.
    bool IsKeepingCopy() const;
    // The drum confirmed the program in transit.
    void OnConfirmed();
    // The drum refused the program in transit.
    void OnRefused();
    // What the job is doing, as the user names it: "Send Bank", "Restore Bank",
    // "Keep a copy".
    wxString GetPhaseName() const;
    // How far a Send or Restore has got (SendProgressText); empty for a Get.
    wxString GetSendProgress() const;
    // What the bank holds at this moment, for a question asked while the job runs.
    wxString DescribeDrum() const;
    // The slots a restore that completes now could not empty.
    std::vector<int32_t> FindNotUndone() const;

    // The close question and the job pause meanwhile: no next program is sent.
    bool paused = false;
    // An answer came while paused: the queue goes on at Resume.
    bool stalled = false;
    // The user said no to the preview: the job ends as cancelled, nothing sent.
    bool declined = false;

private:
    JobOutcome outcome;
    JobTexts texts;
    std::unique_ptr<File::TempFolder> tempFolder;
    std::unique_ptr<Queue::CQueue> queue;
    wxString keepFolder;
    uint32_t keepSteps = 0;
    std::vector<int32_t> sendSlots;
    std::vector<Queue::CProgramDownload*> sendSteps;
    size_t confirmed = 0;
    wxString keepWarning;
    std::unique_ptr<File::CDrumLock> lock;
    // The history entry a restore sends from, kept from pruning while it runs.
    std::unique_ptr<File::CHistoryHold> hold;
};

// How far a Send Bank got, for a job that stops early: "12 of 44 programs were
// written to Bank 6 (slots 1 to 12); the other slots of Bank 6 are unchanged."
// `bank` is the bank index; `written` the slots (0 to 49) the drum confirmed.
wxString SendProgressText(int32_t bank, size_t total, std::vector<int32_t> written);
// "1 to 12", "4", "1, 3 and 5 to 7": slot numbers as the user counts them.
wxString SlotRanges(std::vector<int32_t> slots);
// The completion of a restore that could not empty `notUndone`: "Bank 6 restored as
// it was at T, except slots 8 and 22, which were empty then and still hold the
// programs sent since (a drum cannot empty a slot)."
wxString RestoredText(int32_t bank, const wxString& time, const std::vector<int32_t>& notUndone);
