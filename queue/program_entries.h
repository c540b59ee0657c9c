#pragma once
// Queue steps that fetch one stored program into a program file and send one
// program file to a slot of the drum.
#include <cstdint>
#include <wx/string.h>

#include "queue/queue_entry_base.h"

namespace Protocol::ProgDump {
class CProgDump;
} // namespace Protocol::ProgDump

namespace Queue {

class CProgramUpload : public CQueueEntryBase {
public:
    // `handler` is not owned; `bank` 0 to 7, `index` 0 to 49.
    CProgramUpload(Protocol::ProgDump::CProgDump* handler, int32_t bank, int32_t index,
                   const wxString& path);

    // Asks the drum for the program; fails with "Busy" while the handler waits.
    StepResult Run() override;
    // Writes the program file, also for a program without data (an empty payload).
    StepResult OnData(const Protocol::ProgDump::ProgramInfo& info) override;
    bool IsImmediate() override { return false; }

private:
    Protocol::ProgDump::CProgDump* handler;
    int32_t bank;
    int32_t index;
    wxString path;
};

class CProgramDownload : public CQueueEntryBase {
public:
    // `handler` is not owned; `bank` 0 to 7, `program` 0 to 49. `label` names the
    // file in texts (its entry in the archive); the path when empty.
    CProgramDownload(Protocol::ProgDump::CProgDump* handler, const wxString& path, int32_t bank,
                     int32_t program, const wxString& label = wxString());

    // Reads the program file and sends it; nothing is sent when the file is damaged,
    // too large for one frame, or the handler waits.
    StepResult Run() override;
    bool IsImmediate() override { return skipped; }

    // The drum holds this program already: Run then sends nothing and is done.
    void Skip() { skipped = true; }
    bool IsSkipped() const { return skipped; }

private:
    Protocol::ProgDump::CProgDump* handler;
    wxString path;
    int32_t bank;
    int32_t program;
    wxString label;
    bool skipped = false;
};

} // namespace Queue
