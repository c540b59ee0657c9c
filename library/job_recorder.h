#pragma once
// Fills the program library as the drummer works, without being asked: what every
// bank job read or wrote, the copies it kept in the bank history, and the bank
// files opened in a bank window. The library is opened at the first record, once.
// It is never in the way: whatever fails, the job ends as it would, the drummer
// is told once that the library was not updated, and nothing more is recorded
// for the rest of the recorder's life (a library that failed once would only
// keep every later job waiting for its busy time-out).
#include <functional>
#include <memory>
#include <wx/string.h>

#include "library/library.h"
#include "manager/job_record.h"

namespace Library {

class CJobRecorder : public IJobRecord {
public:
    // Gets what the drummer is to be told, each text once: a damaged library set
    // aside (OpenReport::notice) and WarningText.
    using Tell = std::function<void(const wxString& text)>;

    // Records into the library at `path`; empty for DefaultLibraryPath(), as it is
    // at the first record.
    explicit CJobRecorder(Tell tell, const wxString& path = wxString(),
                          int busyMilliseconds = CLibrary::kDefaultBusyMilliseconds);
    ~CJobRecorder() override;
    CJobRecorder(const CJobRecorder&) = delete;
    CJobRecorder& operator=(const CJobRecorder&) = delete;

    // A Get Bank: the drum's slots as read (all 50; "Compare" for a read to look
    // at), its file and the history entry kept of it. A Send or Restore, also one
    // cut short: the slots the drum confirmed, with the programs sent, and the
    // copy of the bank kept before. Nothing for a job that read or wrote nothing.
    void RecordJob(const JobOutcome& outcome, const wxString& drum,
                   const File::CBankHistory* history) override;
    // A bank file as read into a bank window; nothing for an empty path (a copy).
    void RecordFile(const wxString& path, const CBankSlots& slots);

    // Whether something failed: nothing is recorded any more.
    bool Failed() const { return failed; }

    // "Warning: the program library was not updated: <reason>"
    static wxString WarningText(const wxString& reason);

private:
    // The library, opened at the first call; null once anything failed.
    CLibrary* Open();
    // Tells the drummer once and records nothing more; false.
    bool Fail(LibraryResult result);
    bool Check(LibraryResult result) { return result == LibraryResult::kOk || Fail(result); }
    void RecordGet(CLibrary& library, const JobOutcome& outcome, const wxString& drum);
    void RecordSend(CLibrary& library, const JobOutcome& outcome, const wxString& drum,
                    const File::CBankHistory* history);

    Tell tell;
    wxString path;
    int busy;
    std::unique_ptr<CLibrary> library;
    bool failed = false;
};

} // namespace Library
