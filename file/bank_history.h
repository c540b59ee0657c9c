#pragma once
// The bank history: a folder of ordinary bank archives, one for every bank that a
// job fetched or was about to overwrite, with a small JSON index. The window and
// bevra-bank share it; a lock file keeps two writers from spoiling the index, and
// an index that does not match the folder is rebuilt from the archives in it.
#include <cstdint>
#include <memory>
#include <vector>
#include <wx/datetime.h>
#include <wx/longlong.h>
#include <wx/string.h>

#include "file/file_lock.h"

class wxConfigBase;

namespace File {

// Why a copy of a bank was kept.
enum class HistoryKind {
    kGet,           // "Get": a Get Bank that completed
    kBeforeSend,    // "before Send": the bank as it was before a Send Bank
    kBeforeRestore, // "before Restore": the bank as it was before a restore
};

// "Get", "before Send", "before Restore": as the names and the lists show it.
const char* GetHistoryKindName(HistoryKind kind);

struct HistoryEntry {
    long id = 0;      // number the user restores by; never changes, never given twice
    wxString file;    // the archive's name inside the history folder
    int32_t bank = 0; // bank index 0 to 7
    wxDateTime time;  // local time the copy was made
    HistoryKind kind = HistoryKind::kGet;
    int programs = 0;       // program files in the archive
    wxString source;        // the archive written (Get) or about to be sent; may be empty
    wxULongLong bytes = 0u; // size of the archive
    wxString drumIn;        // the MIDI ports of the drum it came from; empty when not known
    wxString drumOut;
    bool damaged = false; // the archive cannot be read: listed, never restored
};

// The drum an entry came from, as the lists show it: "Bevra Drum", "In X / Out Y"
// when the two ports are named apart, "unknown" without names.
wxString HistoryDrumText(const HistoryEntry& entry);

enum class HistoryResult {
    kOk,
    kNoFolder,     // the history folder cannot be made
    kLocked,       // the lock file cannot be taken
    kCopyFailed,   // the archive cannot be copied in
    kIndexFailed,  // the index cannot be written
    kNotFound,     // no entry of that id
    kEmptyArchive, // an archive without programs is not kept
    kDamaged,      // the entry's archive cannot be read
};

const char* GetHistoryResultName(HistoryResult result);

struct HistoryLimits {
    long maxEntries = 200;
    long maxMegabytes = 50;
};

// Settings keys of the limits.
extern const char* const kHistoryMaxEntriesKey;   // "/History/MaxEntries"
extern const char* const kHistoryMaxMegabytesKey; // "/History/MaxMegabytes"

// The limits stored in `config` (the defaults for missing or unusable values).
HistoryLimits ReadHistoryLimits(const wxConfigBase* config);

// The user's data folder of the program, beside which nothing else is kept:
// $XDG_DATA_HOME/bevra-manager, by default ~/.local/share/bevra-manager; on
// Windows the local application data folder (%LOCALAPPDATA%\Bevra Manager).
wxString UserDataFolder();

// The bank history's folder: "history" in UserDataFolder().
wxString DefaultHistoryFolder();

// The name an entry's archive gets: "2026-12-15 10.31.07 Bank 6 before Send #17.vx4_bank".
// The id in the name lets a rebuilt index keep it; id 0 leaves it out.
wxString HistoryFileName(const wxDateTime& time, int32_t bank, HistoryKind kind, long id = 0);
// Reads bank, time, kind and id back from such a name, also from one without an id
// (`id` 0 then); false for any other name.
bool ParseHistoryFileName(const wxString& name, int32_t& bank, wxDateTime& time, HistoryKind& kind,
                          long* id = nullptr);

// While it lives, its entry is in use: pruning leaves it alone, in this process and
// in any other.
class CHistoryHold {
public:
    explicit CHistoryHold(const wxString& archivePath);

private:
    CFileLock lock;
};

class CBankHistory {
public:
    CBankHistory(const wxString& folder, const HistoryLimits& limits);

    const wxString& GetFolder() const { return folder; }
    void SetLimits(const HistoryLimits& newLimits) { limits = newLimits; }
    // The MIDI ports of the drum that the entries Add makes from now on come from.
    void SetDrum(const wxString& input, const wxString& output) {
        drumIn = input;
        drumOut = output;
    }

    // Copies the archive `archivePath` in as a new entry made now, then prunes the
    // oldest entries beyond the limits. `added` is the new entry.
    HistoryResult Add(const wxString& archivePath, int32_t bank, HistoryKind kind,
                      const wxString& source, HistoryEntry* added = nullptr);
    // Every entry, newest first; the index is checked against the folder first and
    // rebuilt where they differ.
    HistoryResult List(std::vector<HistoryEntry>& entries);
    // kDamaged, with `entry` filled, when the entry's archive cannot be read.
    HistoryResult Find(long id, HistoryEntry& entry);
    // The full path of an entry's archive.
    wxString PathOf(const HistoryEntry& entry) const;
    // Marks the entry's archive as in use until the hold goes.
    std::unique_ptr<CHistoryHold> Hold(const HistoryEntry& entry) const;

    // For tests: the time Add stamps on the next entry instead of now.
    void SetClock(wxDateTime (*clock)()) { now = clock; }

private:
    // Under the lock: the index matched against the folder, written back if changed.
    // `nextId` is above every id ever given, also one whose entry has gone.
    HistoryResult Load(std::vector<HistoryEntry>& entries, long& nextId);
    // Gives an archive whose name lacks its entry's id the name with it.
    void NameWithId(HistoryEntry& entry);
    HistoryResult Save(const std::vector<HistoryEntry>& entries, long nextId);
    // Removes the oldest entries beyond the limits, never `keep` nor one in use.
    void Prune(std::vector<HistoryEntry>& entries, long keep);

    wxString folder;
    HistoryLimits limits;
    wxString drumIn;
    wxString drumOut;
    wxDateTime (*now)();
};

} // namespace File
