/*
 * Turns finished bank jobs and opened bank files into library records. RecordJob decides whether a
 * job read or wrote anything, gets the library from Open and passes the job to RecordGet or
 * RecordSend, which make their entries inside one batch. The library's results go through Check;
 * the first bad one sets `failed`, and from then on Open returns null.
 */
#include "library/job_recorder.h"

#include <wx/datetime.h>

#include "file/bank_history.h"

namespace Library {

CJobRecorder::CJobRecorder(Tell tell_, const wxString& path_, int busyMilliseconds)
    : tell(std::move(tell_)), path(path_), busy(busyMilliseconds) {
}

CJobRecorder::~CJobRecorder() = default;

wxString CJobRecorder::WarningText(const wxString& reason) {
    return "Warning: the program library was not updated: " + reason;
}

CLibrary* CJobRecorder::Open() {
    if (failed)
        return nullptr;
    if (library)
        return library.get();
    // Kept in the member, so that the warning names the file really used.
    if (path.empty())
        path = DefaultLibraryPath();
    OpenReport report;
    library = CLibrary::Open(path, report, busy);
    // Told even if the opening failed in the end, as the old file has been moved by then.
    if (!report.notice.empty() && tell)
        tell(report.notice);
    if (!library)
        Fail(report.result);
    return library.get();
}

bool CJobRecorder::Fail(LibraryResult result) {
    if (failed)
        return false;
    failed = true;
    library.reset();
    if (tell)
        tell(WarningText(wxString::Format("%s (%s)", GetLibraryResultName(result), path)));
    return false;
}

void CJobRecorder::RecordJob(const JobOutcome& outcome, const wxString& drum,
                             const File::CBankHistory* history) {
    const bool read = outcome.kind == JobKind::kGet &&
                      (outcome.Completed() || outcome.result == JobResult::kEmptyBank) &&
                      outcome.bank >= 0;
    // A send that confirmed no slot still counts if a copy of the bank was kept before it.
    const bool wrote = outcome.kind != JobKind::kGet &&
                       (!outcome.written.empty() || (history && outcome.undo.id != 0));
    if (!read && !wrote)
        return;
    CLibrary* open = Open();
    if (!open)
        return;
    if (read)
        RecordGet(*open, outcome, drum);
    else
        RecordSend(*open, outcome, drum, history);
}

void CJobRecorder::RecordGet(CLibrary& into, const JobOutcome& outcome, const wxString& drum) {
    // An empty bank is known too: every slot of it is empty.
    CBankSlots slots;
    wxString error;
    // Only a completed read has a file to look into. One that cannot be read skips the record but
    // is no failure of the library.
    if (outcome.Completed() && !ReadBankSlots(outcome.file, slots, error))
        return;
    const wxDateTime now = wxDateTime::Now();
    CLibrary::CBatch batch(into);
    if (!Check(batch.Began()))
        return;
    if (!drum.empty() &&
        !Check(into.RecordDrumSlots(drum, outcome.bank, slots, now,
                                    outcome.look ? DrumSlotKind::kCompare : DrumSlotKind::kGet)))
        return;
    // A read just to look at leaves only its drum slots, no file or history entry.
    if (!outcome.look && outcome.Completed()) {
        if (!Check(into.RecordFile(outcome.file, slots, now)))
            return;
        if (outcome.kept.id != 0 && !Check(into.RecordHistoryEntry(outcome.kept.id, slots)))
            return;
    }
    Check(batch.Commit());
}

void CJobRecorder::RecordSend(CLibrary& into, const JobOutcome& outcome, const wxString& drum,
                              const File::CBankHistory* history) {
    CBankSlots written;
    // Numbers outside the bank are passed over, as At and Set are given only real slots.
    for (int32_t slot : outcome.written)
        if (slot >= 0 && slot < CBankSlots::kSlots)
            written.Set(slot, outcome.sending.At(slot));
    CBankSlots before;
    wxString error;
    // If the kept copy cannot be read, only the history entry is left out; the written slots are
    // still recorded.
    const bool copy = history && outcome.undo.id != 0 &&
                      ReadBankSlots(history->PathOf(outcome.undo), before, error);
    CLibrary::CBatch batch(into);
    if (!Check(batch.Began()))
        return;
    if (!drum.empty() && written.Count() > 0 &&
        !Check(into.RecordDrumSlots(drum, outcome.bank, written, wxDateTime::Now(),
                                    outcome.kind == JobKind::kRestore ? DrumSlotKind::kRestore
                                                                      : DrumSlotKind::kSend)))
        return;
    if (copy && !Check(into.RecordHistoryEntry(outcome.undo.id, before)))
        return;
    Check(batch.Commit());
}

void CJobRecorder::RecordFile(const wxString& file, const CBankSlots& slots) {
    if (file.empty())
        return;
    // No batch is needed here: CLibrary::RecordFile opens its own.
    if (CLibrary* open = Open())
        Check(open->RecordFile(file, slots, wxDateTime::Now()));
}

} // namespace Library
