#pragma once
// Where the programs of every bank job that ended go: what a Get read, what a
// Send or Restore wrote, the copies kept in the bank history. The program
// library implements it; a job never waits for it to succeed.
#include <wx/string.h>

#include "manager/job_outcome.h"

namespace File {
class CBankHistory;
} // namespace File

class IJobRecord {
public:
    virtual ~IJobRecord() = default;
    // `outcome` of a job that ran on drum `drum` (its MIDI output port as the user
    // sees it); `history` holds the copies the outcome names, null when none.
    virtual void RecordJob(const JobOutcome& outcome, const wxString& drum,
                           const File::CBankHistory* history) = 0;
};
