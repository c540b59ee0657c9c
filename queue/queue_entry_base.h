#pragma once
// One step of a bank job.
#include <cstdint>
#include <wx/string.h>

namespace Protocol::ProgDump {
struct ProgramInfo;
} // namespace Protocol::ProgDump

namespace Queue {

// What Run and OnData answer.
enum EntryResult : int32_t {
    kEntryOk = 0,     // Run: started (or done, for an immediate step); OnData: fine
    kEntryFailed = 3, // the step failed; the entry's error text says why
};

class CQueueEntryBase {
public:
    CQueueEntryBase() : errorText("Unknown error") {}
    virtual ~CQueueEntryBase() = default;
    CQueueEntryBase(const CQueueEntryBase&) = delete;
    CQueueEntryBase& operator=(const CQueueEntryBase&) = delete;

    // Starts or does the step; any result other than kEntryOk is a failure.
    virtual int32_t Run() = 0;
    // The program that this step asked for has arrived.
    virtual int32_t OnData(const Protocol::ProgDump::ProgramInfo& info) { return kEntryOk; }
    // True when the step is complete as soon as Run returns kEntryOk; false when it
    // ends only with the drum's answer.
    virtual bool IsImmediate() = 0;

    const wxString& GetErrorText() const { return errorText; }

protected:
    wxString errorText;
};

} // namespace Queue
