#pragma once
// One bank job per drum, across processes: while a job runs, the program that
// runs it holds a lock file named after the drum's MIDI output port, in which it
// writes who it is. A second job on the same drum, from the window or from
// bevra-bank, learns from it who holds the drum.
#include <chrono>
#include <functional>
#include <memory>
#include <wx/string.h>

#include "file/file_lock.h"

namespace File {

// Who holds a drum: a program's name and its process id (0 when unknown).
struct DrumHolder {
    wxString program;
    unsigned long pid = 0;
};

enum class DrumLockResult {
    kOk,    // the drum is this job's
    kHeld,  // another job holds it; the holder says whose
    kError, // the lock file could not be made
};

const char* GetDrumLockResultName(DrumLockResult result);

// The folder of the drums' lock files: $XDG_RUNTIME_DIR, else the system's
// temporary folder.
wxString DrumLockFolder();
// The lock file of the drum on output port `drum`: the name made safe for a file name.
wxString DrumLockPath(const wxString& drum);

// "Bank jobs on Bevra Drum are running in bevra-bank (process 1234); try again
// when it ends".
wxString DrumBusyText(const wxString& drum, const DrumHolder& holder);

class CDrumLock {
public:
    // Takes the lock of `drum` for `program` (this process), waiting up to `wait`
    // for another holder to let go; `whileWaiting` (when given) is called over and
    // over meanwhile, in place of sleeping. `Result` tells whether it worked.
    CDrumLock(const wxString& drum, const wxString& program,
              std::chrono::milliseconds wait = std::chrono::milliseconds(0),
              const std::function<void()>& whileWaiting = {});
    // Lets go of the drum.
    ~CDrumLock();
    CDrumLock(const CDrumLock&) = delete;
    CDrumLock& operator=(const CDrumLock&) = delete;

    DrumLockResult Result() const { return result; }
    // Who held the drum when it was refused.
    const DrumHolder& GetHolder() const { return holder; }
    // The text of a refusal (DrumBusyText, or why the lock file failed).
    wxString GetRefusal() const;

private:
    wxString drum;
    wxString path;
    std::unique_ptr<CFileLock> lock;
    DrumLockResult result = DrumLockResult::kError;
    DrumHolder holder;
};

} // namespace File
