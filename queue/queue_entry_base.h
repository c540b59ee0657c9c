#pragma once
// One step of a bank job.
#include <cstdint>
#include <wx/string.h>

namespace Protocol::ProgDump {
struct ProgramInfo;
} // namespace Protocol::ProgDump

namespace Queue {

// What Run and OnData answer.
enum class StepResult : int32_t {
    kOk = 0,        // Run: started (or done, for an immediate step); OnData: fine
    kFailed = 3,    // the step failed; the entry's error text says why
    kEmptyBank = 4, // the bank to archive holds no program: a failure of its own
};

class CQueueEntryBase {
public:
    CQueueEntryBase() : errorText("Unknown error") {}
    virtual ~CQueueEntryBase() = default;
    CQueueEntryBase(const CQueueEntryBase&) = delete;
    CQueueEntryBase& operator=(const CQueueEntryBase&) = delete;

    // Starts or does the step; any result other than kOk is a failure.
    virtual StepResult Run() = 0;
    // The program that this step asked for has arrived.
    virtual StepResult OnData(const Protocol::ProgDump::ProgramInfo& info) {
        return StepResult::kOk;
    }
    // True when the step is complete as soon as Run returns kOk; false when it
    // ends only with the drum's answer.
    virtual bool IsImmediate() = 0;

    const wxString& GetErrorText() const { return errorText; }

protected:
    wxString errorText;
};

} // namespace Queue
