#pragma once
// The program library: every program the drummer has had, kept by its content in
// one SQLite file beside the bank history, with the drummer's names, tags and
// notes, and every place it was seen: slots of a drum, slots of bank files and
// slots of bank history entries.
//
// A program is its data and its attribute. Its identity (`digest`) is the SHA-256
// over the attribute as 4 bytes, most significant first, followed by the data: the
// same program read from anywhere is one row. What the drummer sees is the
// program's fingerprint as every list of the program shows it, the first 8 hex
// digits of the SHA-256 of the data alone (SlotProgram::Fingerprint). Two programs
// that differ only in their attribute thus share a fingerprint; they are told
// apart by the attribute ("ab12cd34@12").
//
// Several processes (the window and bevra-bank) may use one file at once: WAL,
// and a busy time-out within which a writer waits for the other.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <wx/datetime.h>
#include <wx/string.h>

#include "library/library_result.h"
#include "library/sqlite.h"
#include "manager/bank_slots.h"

namespace Library {

// The library's file: "library.sqlite" in File::UserDataFolder(), beside the
// bank history.
wxString DefaultLibraryPath();

// A bank file's path as the library keeps it: absolute, with "." and ".." resolved,
// so that one file read from two working folders is one place.
wxString NormalFilePath(const wxString& path);

// SHA-256 over the attribute (4 bytes, most significant first) and the data, 64
// lower-case hex digits.
std::string ProgramDigest(const SlotProgram& program);

// A fingerprint as the drummer gives it: 8 to 64 hex digits of the SHA-256 of the
// data, any case, optionally followed by "@" and the attribute in hex ("@12",
// "@0x12"). `prefix` is the digits in lower case.
bool ParseFingerprint(const std::string& text, std::string& prefix, int32_t* attribute,
                      bool& hasAttribute);

// How a drum slot came to be known.
enum class DrumSlotKind {
    kGet,     // "Get": a Get Bank read it
    kCompare, // "Compare": Compare With Drum Bank read it
    kSend,    // "Send": a Send Bank wrote it
    kRestore, // "Restore": a restore from the bank history wrote it
};

// "Get", "Compare", "Send", "Restore".
const char* GetDrumSlotKindName(DrumSlotKind kind);

// One slot of a drum as last read or written.
struct DrumPlace {
    wxString drum;
    int32_t bank = 0; // bank index 0 to 7
    int32_t slot = 0; // 0 to 49
    wxDateTime time;
    DrumSlotKind kind = DrumSlotKind::kGet;
};

struct FilePlace {
    wxString path;
    int32_t slot = 0;
    wxDateTime seen; // when the file was last read
};

struct HistoryPlace {
    long entry = 0; // the bank history entry's id
    int32_t slot = 0;
};

// One program as a list shows it.
struct ProgramRow {
    int64_t id = 0;          // the row, for the calls below; valid in this file only
    std::string digest;      // identity, 64 hex digits
    std::string dataSha256;  // SHA-256 of the data, 64 hex digits
    std::string fingerprint; // its first 8 digits
    int32_t attribute = 0;
    int64_t size = 0;
    wxString name;
    wxString notes;
    std::vector<wxString> tags; // sorted
    std::vector<DrumPlace> onDrum;
    int64_t files = 0;   // slots of bank files that hold it
    int64_t history = 0; // slots of history entries that hold it
    wxDateTime added;
};

// Everywhere a program was seen.
struct ProgramPlaces {
    std::vector<DrumPlace> drum;
    std::vector<FilePlace> files;      // by path, then slot
    std::vector<HistoryPlace> history; // newest entry first
};

// Which programs a list holds. Every condition given must hold.
struct ProgramFilter {
    enum class Drum { kAny, kOnDrum, kNotOnDrum };
    // Part of the name, a tag, the notes or the fingerprint; case does not matter
    // for ASCII letters.
    wxString search;
    wxString tag; // exactly this tag
    Drum drum = Drum::kAny;
};

enum class ProgramOrder {
    kName, // by name, unnamed last, then by fingerprint
    kFingerprint,
    kSize,
    kAdded, // newest first
};

// What a record call added: programs not held before, and programs held already.
struct RecordCount {
    int added = 0;
    int known = 0;
};

// How an open went, for the caller to tell the drummer.
struct OpenReport {
    LibraryResult result = LibraryResult::kOk;
    wxString text;     // why the library cannot be used, in full; empty when it can
    wxString setAside; // where a damaged file was moved; empty when none was
    wxString notice;   // what to tell the drummer of that; empty when nothing
};

class CLibrary {
public:
    static constexpr int kDefaultBusyMilliseconds = 5000;

    // Opens the library at `path`, making it and its folder when missing. A file
    // that is no database or fails its check is set aside beside it (renamed with
    // the time, never deleted) and a new one started: `report` says where it went.
    // nullptr when the library cannot be used, with `report` saying why.
    static std::unique_ptr<CLibrary> Open(const wxString& path, OpenReport& report,
                                          int busyMilliseconds = kDefaultBusyMilliseconds);

    const wxString& GetPath() const { return path; }

    // --- what fills it -------------------------------------------------------

    // A bank of drum `drum` as read (kGet, kCompare: all 50 slots, empty ones
    // recorded as empty) or written (kSend, kRestore: the slots holding a program;
    // the others keep what they were known to hold).
    LibraryResult RecordDrumSlots(const wxString& drum, int32_t bank, const CBankSlots& slots,
                                  const wxDateTime& time, DrumSlotKind kind,
                                  RecordCount* count = nullptr);
    // The programs of the bank file `path` (made absolute) as read at `time`; its
    // earlier record goes.
    LibraryResult RecordFile(const wxString& path, const CBankSlots& slots, const wxDateTime& time,
                             RecordCount* count = nullptr);
    // The programs of bank history entry `entry`.
    LibraryResult RecordHistoryEntry(long entry, const CBankSlots& slots,
                                     RecordCount* count = nullptr);

    // Takes back what RecordFile or RecordHistoryEntry recorded of a file that is
    // gone or an entry that was pruned; its programs stay.
    LibraryResult ForgetFile(const wxString& path);
    LibraryResult ForgetHistoryEntry(long entry);

    // Groups the record calls up to Commit into one transaction: far faster for
    // many files. Other writers wait meanwhile, so keep a batch short. Without a
    // Commit, the batch is rolled back when its object goes.
    class CBatch {
    public:
        explicit CBatch(CLibrary& library);
        ~CBatch();
        CBatch(const CBatch&) = delete;
        CBatch& operator=(const CBatch&) = delete;

        LibraryResult Began() const { return began; }
        LibraryResult Commit();

    private:
        CLibrary& library;
        std::unique_ptr<Sql::CWriteTransaction> transaction;
        LibraryResult began;
    };

    // --- what it shows -------------------------------------------------------

    // For a virtual list: how many programs `filter` lets through, and the rows
    // from `offset` (0 first) in `order`, at most `limit` of them.
    LibraryResult CountPrograms(const ProgramFilter& filter, int64_t& count);
    LibraryResult ListPrograms(const ProgramFilter& filter, ProgramOrder order, int64_t offset,
                               int64_t limit, std::vector<ProgramRow>& rows);

    // The program whose fingerprint (the SHA-256 of its data, in hex) begins with
    // `prefix` (8 to 64 hex digits, any case), optionally followed by "@" and its
    // attribute in hex ("ab12cd34@12", "ab12cd34@0x12"). kOk with `row`;
    // kNotFound; kAmbiguous with every candidate in `candidates`.
    LibraryResult FindProgram(const std::string& prefix, ProgramRow& row,
                              std::vector<ProgramRow>* candidates = nullptr);
    // The row of `id`; kNotFound when there is none.
    LibraryResult GetRow(int64_t id, ProgramRow& row);
    // The program's data and attribute.
    LibraryResult GetProgram(int64_t id, SlotProgram& program);
    LibraryResult GetPlaces(int64_t id, ProgramPlaces& places);

    // --- what the drummer edits --------------------------------------------

    LibraryResult SetName(int64_t id, const wxString& name);
    LibraryResult SetNotes(int64_t id, const wxString& notes);
    // Tags are kept trimmed, each once; empty ones are left out.
    LibraryResult AddTags(int64_t id, const std::vector<wxString>& tags);
    LibraryResult RemoveTags(int64_t id, const std::vector<wxString>& tags);

    // The text of the last failure, for a developer's log.
    wxString GetErrorText() const;

private:
    CLibrary(const wxString& path, std::unique_ptr<Sql::CDatabase> database);

    // Under a transaction: the program's row, added when new.
    LibraryResult StoreProgram(const SlotProgram& program, int64_t& id, RecordCount* count);
    LibraryResult StoreSlots(const CBankSlots& slots, std::vector<int64_t>& ids,
                             RecordCount* count);
    LibraryResult FillRow(Sql::CStatement& statement, ProgramRow& row);
    LibraryResult SetText(const char* sql, int64_t id, const wxString& text);
    LibraryResult ChangeTags(const char* sql, int64_t id, const std::vector<wxString>& tags);
    LibraryResult FillDetails(ProgramRow& row);
    LibraryResult Fail(int code);

    wxString path;
    std::unique_ptr<Sql::CDatabase> db;
    int batchDepth = 0;
    int lastCode = 0;
};

} // namespace Library
