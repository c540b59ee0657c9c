/*
 * Keeps each distinct program once in an SQLite database, with the drum slots, bank files and
 * history entries it was seen in. CLibrary::Open checks the file, sets a damaged one aside and
 * brings the schema up to date. Recording first turns slots into program ids through StoreSlots,
 * then writes the place rows that refer to these ids, all inside a CBatch, which may be nested.
 * Reading joins filter and order clauses to one column list, fills rows with FillRow and then adds
 * tags and drum places with FillDetails. SQLite errors in CLibrary pass through Fail, which
 * remembers the code for GetErrorText.
 */
#include "library/library.h"

#include <algorithm>
#include <sqlite3.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include "file/bank_history.h"
#include "file/folder.h"
#include "file/sha256.h"
#include "library/schema.h"

namespace Library {

namespace {

const char kLibraryName[] = "library.sqlite";

std::string Utf8(const wxString& text) {
    return text.utf8_string();
}

wxString FromUtf8(const std::string& text) {
    // Bytes that are not valid UTF-8 give an empty string.
    return wxString::FromUTF8(text.data(), text.size());
}

int64_t Seconds(const wxDateTime& time) {
    // An invalid time is stored as 0, which TimeOf reads back as the start of 1970, not as an
    // invalid time.
    return time.IsValid() ? static_cast<int64_t>(time.GetTicks()) : 0;
}

wxDateTime TimeOf(int64_t seconds) {
    return wxDateTime(static_cast<time_t>(seconds));
}

bool ParseKind(const std::string& name, DrumSlotKind& kind) {
    // Compares with the names that GetDrumSlotKindName writes, so both directions share one list.
    // An unknown name leaves `kind` untouched.
    for (DrumSlotKind k :
         {DrumSlotKind::kGet, DrumSlotKind::kCompare, DrumSlotKind::kSend, DrumSlotKind::kRestore})
        if (name == GetDrumSlotKindName(k)) {
            kind = k;
            return true;
        }
    return false;
}

// `text` as a LIKE pattern that matches it literally, with '\' as the escape.
std::string LikeLiteral(const std::string& text) {
    std::string pattern;
    for (char c : text) {
        // "50%_a" becomes "50\%\_a"; the backslash needs escaping too, or it would swallow the
        // meaning of the character after it.
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    return pattern;
}

wxString Trimmed(wxString text) {
    return text.Trim(true).Trim(false);
}

// The columns FillRow reads, in its order.
const char kRowColumns[] =
    "p.id, p.digest, p.fingerprint, p.attribute, p.size, p.name, p.notes, p.added, "
    "(SELECT count(*) FROM file_slots f WHERE f.program = p.id), "
    "(SELECT count(*) FROM history_slots h WHERE h.program = p.id)";

// The WHERE clause of a filter over programs p; ?1 the search as LIKE pattern,
// ?2 the search as fingerprint prefix pattern, ?3 the tag.
std::string FilterClause(const ProgramFilter& filter) {
    // The always true condition lets each part below begin with AND, whichever of them are
    // present.
    std::string clause = " WHERE 1";
    if (!filter.search.empty())
        clause += " AND (p.name LIKE ?1 ESCAPE '\\' OR p.notes LIKE ?1 ESCAPE '\\'"
                  " OR p.fingerprint LIKE ?2 ESCAPE '\\' OR EXISTS (SELECT 1 FROM tags t"
                  " WHERE t.program = p.id AND t.tag LIKE ?1 ESCAPE '\\'))";
    if (!filter.tag.empty())
        clause += " AND EXISTS (SELECT 1 FROM tags t WHERE t.program = p.id AND t.tag = ?3)";
    // A program counts as on the drum if any recorded slot of any drum refers to it.
    if (filter.drum != ProgramFilter::Drum::kAny)
        clause += std::string(filter.drum == ProgramFilter::Drum::kOnDrum ? " AND" : " AND NOT") +
                  " EXISTS (SELECT 1 FROM drum_slots d WHERE d.program = p.id)";
    return clause;
}

int BindFilter(Sql::CStatement& statement, const ProgramFilter& filter) {
    int code = SQLITE_OK;
    // The tests must match those of FilterClause: SQLite refuses to bind a number that the
    // statement does not have.
    if (!filter.search.empty()) {
        // A search for " ab_ " is trimmed and escaped to "ab\_", then bound as "%ab\_%" for names,
        // notes and tags and as "ab\_%" for the start of a fingerprint.
        const std::string search = LikeLiteral(Utf8(Trimmed(filter.search)));
        if ((code = statement.Bind(1, "%" + search + "%")) != SQLITE_OK ||
            (code = statement.Bind(2, search + "%")) != SQLITE_OK)
            return code;
    }
    // Compared with =, not LIKE, so the tag is bound without escaping.
    if (!filter.tag.empty())
        code = statement.Bind(3, Utf8(Trimmed(filter.tag)));
    return code;
}

// The ORDER BY of a list. `byIndex` lets SQLite walk the index of that order,
// the fastest way through a whole table; a filtered list is faster sorted after
// filtering, which the unary + (no index matches it) asks for.
std::string OrderClause(ProgramOrder order, bool byIndex) {
    const char* plus = byIndex ? "" : "+";
    switch (order) {
    case ProgramOrder::kName:
        // The comparison yields 0 for a named program and 1 for an unnamed one, so the unnamed
        // come last. Fingerprint and attribute settle equal names, which keeps the order the same
        // from page to page.
        return std::string(" ORDER BY ") + plus +
               "(p.name = ''), p.name COLLATE NOCASE, p.fingerprint, p.attribute";
    case ProgramOrder::kFingerprint:
        return std::string(" ORDER BY ") + plus + "p.fingerprint, p.attribute";
    case ProgramOrder::kSize:
        return " ORDER BY p.size, p.fingerprint, p.attribute";
    case ProgramOrder::kAdded:
        break;
    }
    // The newest come first; among programs added in the same second the higher id wins.
    return " ORDER BY p.added DESC, p.id DESC";
}

bool IsFiltered(const ProgramFilter& filter) {
    return !filter.search.empty() || !filter.tag.empty() ||
           filter.drum != ProgramFilter::Drum::kAny;
}

bool IsHex(const std::string& text) {
    // Only lower-case digits pass, so callers must lower the text first; an empty text is not hex.
    return !text.empty() && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Where a damaged file goes: beside it, with the time it was set aside.
wxString SetAsideName(const wxString& path) {
    const wxFileName name(path);
    // Dots stand between hours, minutes and seconds because Windows allows no colon in a file
    // name.
    const wxString stamp = wxDateTime::Now().Format("%Y-%m-%d %H.%M.%S");
    for (int n = 1;; ++n) {
        wxFileName aside(name);
        // Only the name changes and the extension stays: "library.sqlite" becomes "library damaged
        // <time>.sqlite", and a second one within the same second gets " 2" after the time.
        aside.SetName(name.GetName() + " damaged " + stamp +
                      (n > 1 ? wxString::Format(" %d", n) : wxString()));
        // The journal's name must be free as well, since SetAside moves the journal along under
        // the same new name.
        if (!wxFileName::Exists(aside.GetFullPath()) &&
            !wxFileName::Exists(aside.GetFullPath() + "-wal"))
            return aside.GetFullPath();
    }
}

// Moves the file and its journal aside; the shared-memory index is only a cache of
// the journal and goes.
bool SetAside(const wxString& path, wxString& aside) {
    aside = SetAsideName(path);
    // The last argument forbids overwriting. If the database itself cannot be moved, nothing else
    // is touched.
    if (!wxRenameFile(path, aside, false))
        return false;
    // SQLite looks for a journal under the database's name plus suffix. It has to follow the old
    // file, which may need it, and must not stay to meet the new library at `path`.
    for (const char* suffix : {"-wal", "-journal"})
        if (wxFileName::FileExists(path + suffix))
            wxRenameFile(path + suffix, aside + suffix, false);
    if (wxFileName::FileExists(path + "-shm"))
        wxRemoveFile(path + "-shm");
    return true;
}

struct Opened {
    // Holds both views of one outcome: `result` for the callers and `code` as SQLite gave it.
    LibraryResult result = LibraryResult::kOk;
    int code = SQLITE_OK;
};

// Opens `path`, checks it and brings its schema up to date.
Opened OpenChecked(Sql::CDatabase& db, const wxString& path, int busyMilliseconds) {
    Opened opened;
    const auto fail = [&opened](int code) {
        opened.code = code;
        opened.result = ResultOfSqlite(code);
        return opened;
    };
    int code = db.Open(Utf8(path), true);
    if (code != SQLITE_OK)
        return fail(code);
    // SQLite may open a write-protected file for reading only instead of refusing it; a library
    // that cannot be written is reported at once, not at the first record.
    if (db.IsReadOnly())
        return fail(SQLITE_READONLY);
    // Set before the first query, so that a lock held by another connection is waited for from the
    // start.
    db.SetBusyTimeout(busyMilliseconds);
    std::string text;
    if ((code = db.QueryText("PRAGMA quick_check", text)) != SQLITE_OK)
        return fail(code);
    // The check itself succeeds on a damaged file and describes the damage as text, so anything
    // but "ok" is turned into an error code here.
    if (text != "ok")
        return fail(SQLITE_CORRUPT);
    if ((code = db.QueryText("PRAGMA journal_mode = WAL", text)) != SQLITE_OK)
        return fail(code);
    // Only a database that another connection holds in another mode stays so.
    if (text != "wal")
        return fail(SQLITE_BUSY);
    // SQLite does not keep these two settings in the file, so they are made anew for each
    // connection.
    if ((code = db.Execute("PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL")) != SQLITE_OK)
        return fail(code);
    opened.result = MigrateSchema(db, opened.code);
    return opened;
}

} // namespace

wxString DefaultLibraryPath() {
    return File::UserDataFolder() + wxFileName::GetPathSeparator() + kLibraryName;
}

wxString NormalFilePath(const wxString& path) {
    wxFileName name(path);
    // The path identifies a file in file_slots, so different spellings must come out the same:
    // "/a/b/../c" becomes "/a/c". Normalizing a result again changes nothing, which lets
    // RecordFile pass its path on to ForgetFile.
    name.MakeAbsolute();
    name.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE | wxPATH_NORM_TILDE);
    return name.GetFullPath();
}

std::string ProgramDigest(const SlotProgram& program) {
    // The attribute goes in front as four bytes, highest first, whatever the machine's byte order:
    // 1 gives 0, 0, 0, 1. The same data with another attribute is thus another program.
    const uint32_t attribute = static_cast<uint32_t>(program.attribute);
    std::vector<uint8_t> bytes = {
        static_cast<uint8_t>(attribute >> 24), static_cast<uint8_t>(attribute >> 16),
        static_cast<uint8_t>(attribute >> 8), static_cast<uint8_t>(attribute)};
    bytes.insert(bytes.end(), program.data.begin(), program.data.end());
    return File::Sha256Hex(bytes.data(), bytes.size());
}

const char* GetDrumSlotKindName(DrumSlotKind kind) {
    // These names are stored in the `kind` column; after changing one, ParseKind would no longer
    // know the rows already written.
    switch (kind) {
    case DrumSlotKind::kGet:
        return "Get";
    case DrumSlotKind::kCompare:
        return "Compare";
    case DrumSlotKind::kSend:
        return "Send";
    case DrumSlotKind::kRestore:
        return "Restore";
    }
    return "Get";
}

// --- opening ---------------------------------------------------------------

std::unique_ptr<CLibrary> CLibrary::Open(const wxString& path, OpenReport& report,
                                         int busyMilliseconds) {
    report = OpenReport();
    const wxString folder = wxFileName(path).GetPath();
    // Fills the report and gives the null pointer to return, so each failing path is a single
    // statement.
    auto failed = [&report, &path](LibraryResult result, const wxString& detail) {
        report.result = result;
        report.text = wxString::Format("The program library %s cannot be used: %s", path,
                                       GetLibraryResultName(result));
        if (!detail.empty())
            report.text += " (" + detail + ")";
        return std::unique_ptr<CLibrary>();
    };
    // A bare file name has no folder to make.
    if (!folder.empty() && !File::MakeFolder(folder))
        return failed(LibraryResult::kCannotOpen, "Unable to create folder " + folder);

    auto db = std::make_unique<Sql::CDatabase>();
    Opened opened = OpenChecked(*db, path, busyMilliseconds);
    // Setting aside is tried once: should the new file be reported as damaged too, the error
    // branch below ends the opening.
    if (opened.result == LibraryResult::kDamaged) {
        // Closed first, as Windows does not rename a file that SQLite still holds open.
        db->Close();
        wxString aside;
        if (!SetAside(path, aside))
            return failed(LibraryResult::kDamaged,
                          "it could not be set aside as " + SetAsideName(path));
        report.setAside = aside;
        report.notice = wxString::Format(
            "The program library %s was damaged. It was set aside as %s, where the names, tags "
            "and notes it held are kept, and a new library was started.",
            path, aside);
        // The path is free now, so this opening starts a new database there.
        opened = OpenChecked(*db, path, busyMilliseconds);
    }
    if (opened.result != LibraryResult::kOk) {
        // SQLite's message is left out where it would tell nothing: a library that is too new is
        // no SQLite error, and a closed database has no message.
        const wxString detail = opened.result == LibraryResult::kTooNew || !db->IsOpen()
                                    ? wxString()
                                    : FromUtf8(db->ErrorMessage());
        // Keeps the report from saying the same words twice.
        return failed(opened.result,
                      detail == GetLibraryResultName(opened.result) ? wxString() : detail);
    }
    return std::unique_ptr<CLibrary>(new CLibrary(path, std::move(db)));
}

CLibrary::CLibrary(const wxString& libraryPath, std::unique_ptr<Sql::CDatabase> database)
    : path(libraryPath), db(std::move(database)) {
}

LibraryResult CLibrary::Fail(int code) {
    lastCode = code;
    const LibraryResult result = ResultOfSqlite(code);
    // A caller that reports a failure must never get kOk back, whatever the code maps to.
    return result == LibraryResult::kOk ? LibraryResult::kFailed : result;
}

wxString CLibrary::GetErrorText() const {
    // The message is fetched now while the code was kept by Fail, so ask right after the failure,
    // before another call on the database.
    return wxString::Format("%s (%d)", FromUtf8(db->ErrorMessage()), lastCode);
}

// --- batches ---------------------------------------------------------------

CLibrary::CBatch::CBatch(CLibrary& owner) : library(owner), began(LibraryResult::kOk) {
    // Only the outermost batch owns a transaction. When CJobRecorder holds a batch, the depth goes
    // from 0 to 1 with a transaction; RecordDrumSlots inside it goes from 1 to 2 without one.
    if (library.batchDepth++ > 0)
        return;
    transaction = std::make_unique<Sql::CWriteTransaction>(*library.db);
    if (transaction->Began() != SQLITE_OK)
        began = library.Fail(transaction->Began());
}

CLibrary::CBatch::~CBatch() {
    // The transaction ends while this batch still counts, so the depth never reads 0 with a
    // transaction open.
    transaction.reset();
    // Matches the increment in the constructor, which also happens when the transaction could not
    // begin.
    --library.batchDepth;
}

LibraryResult CLibrary::CBatch::Commit() {
    if (began != LibraryResult::kOk)
        return began;
    // A nested batch has nothing to commit; its rows stand or fall with the outermost one. After a
    // nested failure the outer code must therefore leave without its own Commit.
    if (!transaction)
        return LibraryResult::kOk;
    const int code = transaction->Commit();
    return code == SQLITE_OK ? LibraryResult::kOk : library.Fail(code);
}

// --- recording -------------------------------------------------------------

LibraryResult CLibrary::StoreProgram(const SlotProgram& program, int64_t& id, RecordCount* count) {
    const std::string digest = ProgramDigest(program);
    Sql::CStatement* find = nullptr;
    int code = db->Cached("SELECT id FROM programs WHERE digest = ?1", find);
    if (code != SQLITE_OK)
        return Fail(code);
    {
        // The block ends the use of the lookup before the insert begins.
        Sql::CStatementUse use(*find);
        find->Bind(1, digest);
        code = find->Step();
        if (code == SQLITE_ROW) {
            id = find->Integer(0);
            // A bank that holds the same new program in two slots counts one added and one known.
            if (count)
                ++count->known;
            return LibraryResult::kOk;
        }
        // Only SQLITE_DONE means that there is no such program; any other code is an error and
        // must not lead to an insert.
        if (code != SQLITE_DONE)
            return Fail(code);
    }
    Sql::CStatement* insert = nullptr;
    code = db->Cached("INSERT INTO programs (digest, fingerprint, attribute, size, data, added) "
                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                      insert);
    if (code != SQLITE_OK)
        return Fail(code);
    Sql::CStatementUse use(*insert);
    insert->Bind(1, digest);
    // The fingerprint covers the data alone, the digest also the attribute. Programs that differ
    // only in the attribute share a fingerprint, and FindProgram may need the attribute to tell
    // them apart.
    insert->Bind(2, File::Sha256Hex(program.data.data(), program.data.size()));
    insert->Bind(3, static_cast<int64_t>(program.attribute));
    insert->Bind(4, static_cast<int64_t>(program.data.size()));
    insert->Bind(5, program.data);
    insert->Bind(6, Seconds(wxDateTime::Now()));
    if ((code = insert->Step()) != SQLITE_DONE)
        return Fail(code);
    // Read right after the insert, as the next one would replace it.
    id = db->LastInsertRowId();
    if (count)
        ++count->added;
    return LibraryResult::kOk;
}

LibraryResult CLibrary::StoreSlots(const CBankSlots& slots, std::vector<int64_t>& ids,
                                   RecordCount* count) {
    // One id for each slot, at the slot's own index; empty slots keep 0, which the callers never
    // store as a program.
    ids.assign(CBankSlots::kSlots, 0);
    for (int32_t i = 0; i < CBankSlots::kSlots; ++i) {
        if (!slots.At(i))
            continue;
        const LibraryResult result = StoreProgram(*slots.At(i), ids[i], count);
        if (result != LibraryResult::kOk)
            return result;
    }
    return LibraryResult::kOk;
}

LibraryResult CLibrary::RecordDrumSlots(const wxString& drum, int32_t bank, const CBankSlots& slots,
                                        const wxDateTime& time, DrumSlotKind kind,
                                        RecordCount* count) {
    // Refused before the batch begins, so a wrong bank number changes nothing.
    if (bank < 0 || bank >= Pexa::Bank::kBankCount)
        return LibraryResult::kFailed;
    CBatch batch(*this);
    if (batch.Began() != LibraryResult::kOk)
        return batch.Began();
    std::vector<int64_t> ids;
    LibraryResult result = StoreSlots(slots, ids, count);
    // Leaving without Commit is how every error in a batch is handled here; the batch's destructor
    // then disposes of the transaction.
    if (result != LibraryResult::kOk)
        return result;
    // A read tells about every slot, also the empty ones, while a send or restore tells only about
    // the slots it wrote. With 3 programs in the bank, a get writes a row for each slot and 3 of
    // them name a program; a send of 3 writes just 3 rows.
    const bool wholeBank = kind == DrumSlotKind::kGet || kind == DrumSlotKind::kCompare;
    Sql::CStatement* put = nullptr;
    int code = db->Cached("INSERT OR REPLACE INTO drum_slots (drum, bank, slot, program, time, "
                          "kind) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                          put);
    if (code != SQLITE_OK)
        return Fail(code);
    for (int32_t i = 0; i < CBankSlots::kSlots; ++i) {
        if (!slots.At(i) && !wholeBank)
            continue;
        Sql::CStatementUse use(*put);
        put->Bind(1, Utf8(drum));
        put->Bind(2, static_cast<int64_t>(bank));
        put->Bind(3, static_cast<int64_t>(i));
        if (slots.At(i))
            put->Bind(4, ids[i]);
        else
            put->BindNull(4);
        put->Bind(5, Seconds(time));
        put->Bind(6, std::string(GetDrumSlotKindName(kind)));
        if ((code = put->Step()) != SQLITE_DONE)
            return Fail(code);
    }
    return batch.Commit();
}

LibraryResult CLibrary::RecordFile(const wxString& givenPath, const CBankSlots& slots,
                                   const wxDateTime& time, RecordCount* count) {
    const wxString filePath = NormalFilePath(givenPath);
    CBatch batch(*this);
    if (batch.Began() != LibraryResult::kOk)
        return batch.Began();
    std::vector<int64_t> ids;
    LibraryResult result = StoreSlots(slots, ids, count);
    if (result != LibraryResult::kOk)
        return result;
    // Only filled slots are inserted below, so the older rows must go first; otherwise a slot
    // emptied since the last reading would keep its old program. Both steps share the batch.
    if ((result = ForgetFile(filePath)) != LibraryResult::kOk)
        return result;
    Sql::CStatement* put = nullptr;
    int code = db->Cached(
        "INSERT INTO file_slots (path, slot, program, seen) VALUES (?1, ?2, ?3, ?4)", put);
    if (code != SQLITE_OK)
        return Fail(code);
    for (int32_t i = 0; i < CBankSlots::kSlots; ++i) {
        if (!slots.At(i))
            continue;
        Sql::CStatementUse use(*put);
        put->Bind(1, Utf8(filePath));
        put->Bind(2, static_cast<int64_t>(i));
        put->Bind(3, ids[i]);
        put->Bind(4, Seconds(time));
        if ((code = put->Step()) != SQLITE_DONE)
            return Fail(code);
    }
    return batch.Commit();
}

LibraryResult CLibrary::RecordHistoryEntry(long entry, const CBankSlots& slots,
                                           RecordCount* count) {
    CBatch batch(*this);
    if (batch.Began() != LibraryResult::kOk)
        return batch.Began();
    std::vector<int64_t> ids;
    LibraryResult result = StoreSlots(slots, ids, count);
    if (result != LibraryResult::kOk)
        return result;
    // As with files, the entry's old rows go before the new ones, so recording an entry twice
    // leaves one set of rows.
    if ((result = ForgetHistoryEntry(entry)) != LibraryResult::kOk)
        return result;
    Sql::CStatement* put = nullptr;
    int code =
        db->Cached("INSERT INTO history_slots (entry, slot, program) VALUES (?1, ?2, ?3)", put);
    if (code != SQLITE_OK)
        return Fail(code);
    for (int32_t i = 0; i < CBankSlots::kSlots; ++i) {
        if (!slots.At(i))
            continue;
        Sql::CStatementUse use(*put);
        put->Bind(1, static_cast<int64_t>(entry));
        put->Bind(2, static_cast<int64_t>(i));
        put->Bind(3, ids[i]);
        if ((code = put->Step()) != SQLITE_DONE)
            return Fail(code);
    }
    return batch.Commit();
}

LibraryResult CLibrary::ForgetFile(const wxString& givenPath) {
    const wxString filePath = NormalFilePath(givenPath);
    Sql::CStatement* drop = nullptr;
    int code = db->Cached("DELETE FROM file_slots WHERE path = ?1", drop);
    if (code != SQLITE_OK)
        return Fail(code);
    Sql::CStatementUse use(*drop);
    drop->Bind(1, Utf8(filePath));
    // Deleting no row also ends in SQLITE_DONE, so a path that was never recorded is no error. The
    // programs themselves stay, with their names and tags.
    code = drop->Step();
    return code == SQLITE_DONE ? LibraryResult::kOk : Fail(code);
}

LibraryResult CLibrary::ForgetHistoryEntry(long entry) {
    Sql::CStatement* drop = nullptr;
    int code = db->Cached("DELETE FROM history_slots WHERE entry = ?1", drop);
    if (code != SQLITE_OK)
        return Fail(code);
    Sql::CStatementUse use(*drop);
    drop->Bind(1, static_cast<int64_t>(entry));
    code = drop->Step();
    return code == SQLITE_DONE ? LibraryResult::kOk : Fail(code);
}

// --- reading ---------------------------------------------------------------

LibraryResult CLibrary::FillRow(Sql::CStatement& statement, ProgramRow& row) {
    // Starts from an empty row, because FillDetails later appends to its lists.
    row = ProgramRow();
    row.id = statement.Integer(0);
    row.digest = statement.Text(1);
    // The `fingerprint` column holds the whole hash of 64 digits; the field named fingerprint gets
    // only its first 8, the shortest prefix that ParseFingerprint accepts.
    row.dataSha256 = statement.Text(2);
    row.fingerprint = row.dataSha256.substr(0, 8);
    row.attribute = static_cast<int32_t>(statement.Integer(3));
    row.size = statement.Integer(4);
    row.name = FromUtf8(statement.Text(5));
    row.notes = FromUtf8(statement.Text(6));
    row.added = TimeOf(statement.Integer(7));
    row.files = statement.Integer(8);
    row.history = statement.Integer(9);
    return LibraryResult::kOk;
}

LibraryResult CLibrary::FillDetails(ProgramRow& row) {
    // Appends to the tags and drum places of a row that FillRow has just filled; a second call on
    // the same row would double them.
    Sql::CStatement* tags = nullptr;
    int code = db->Cached("SELECT tag FROM tags WHERE program = ?1 ORDER BY tag", tags);
    if (code != SQLITE_OK)
        return Fail(code);
    {
        Sql::CStatementUse use(*tags);
        tags->Bind(1, row.id);
        while ((code = tags->Step()) == SQLITE_ROW)
            row.tags.push_back(FromUtf8(tags->Text(0)));
        if (code != SQLITE_DONE)
            return Fail(code);
    }
    Sql::CStatement* drum = nullptr;
    code = db->Cached("SELECT drum, bank, slot, time, kind FROM drum_slots WHERE program = ?1 "
                      "ORDER BY drum, bank, slot",
                      drum);
    if (code != SQLITE_OK)
        return Fail(code);
    Sql::CStatementUse use(*drum);
    drum->Bind(1, row.id);
    while ((code = drum->Step()) == SQLITE_ROW) {
        DrumPlace place;
        place.drum = FromUtf8(drum->Text(0));
        place.bank = static_cast<int32_t>(drum->Integer(1));
        place.slot = static_cast<int32_t>(drum->Integer(2));
        place.time = TimeOf(drum->Integer(3));
        // The result is not needed: for an unknown name the kind stays as DrumPlace sets it.
        ParseKind(drum->Text(4), place.kind);
        row.onDrum.push_back(place);
    }
    return code == SQLITE_DONE ? LibraryResult::kOk : Fail(code);
}

LibraryResult CLibrary::CountPrograms(const ProgramFilter& filter, int64_t& count) {
    // Built with the same FilterClause as ListPrograms, so the count fits the pages of that list.
    const std::string sql = "SELECT count(*) FROM programs p" + FilterClause(filter);
    Sql::CStatement statement;
    int code = db->Prepare(sql.c_str(), statement);
    if (code != SQLITE_OK || (code = BindFilter(statement, filter)) != SQLITE_OK)
        return Fail(code);
    // A count always yields one row, even over no programs, so anything else is an error.
    if ((code = statement.Step()) != SQLITE_ROW)
        return Fail(code);
    count = statement.Integer(0);
    return LibraryResult::kOk;
}

LibraryResult CLibrary::ListPrograms(const ProgramFilter& filter, ProgramOrder order,
                                     int64_t offset, int64_t limit, std::vector<ProgramRow>& rows) {
    rows.clear();
    // The page is chosen by its ids alone: the counts of the columns are worked out
    // for its rows only.
    const std::string sql = std::string("SELECT ") + kRowColumns +
                            " FROM programs p WHERE p.id IN (SELECT p.id FROM programs p" +
                            FilterClause(filter) + OrderClause(order, !IsFiltered(filter)) +
                            " LIMIT ?4 OFFSET ?5)" + OrderClause(order, true);
    // The order is applied twice: inside it decides which ids fall on the page, outside it sorts
    // the page, since IN keeps no order. Both queries name the table p, so the same clauses fit
    // either.
    Sql::CStatement statement;
    int code = db->Prepare(sql.c_str(), statement);
    if (code != SQLITE_OK || (code = BindFilter(statement, filter)) != SQLITE_OK)
        return Fail(code);
    // SQLite takes a negative LIMIT as no limit, so it is raised to 0, an empty page. A limit of
    // 50 with offset 100 gives the 101st to the 150th program.
    statement.Bind(4, std::max<int64_t>(limit, 0));
    statement.Bind(5, std::max<int64_t>(offset, 0));
    while ((code = statement.Step()) == SQLITE_ROW) {
        rows.emplace_back();
        FillRow(statement, rows.back());
    }
    if (code != SQLITE_DONE)
        return Fail(code);
    // The details are read only after the list is complete, with two short queries for each row of
    // the page.
    for (ProgramRow& row : rows) {
        const LibraryResult result = FillDetails(row);
        if (result != LibraryResult::kOk)
            return result;
    }
    return LibraryResult::kOk;
}

bool ParseFingerprint(const std::string& text, std::string& prefix, int32_t* attribute,
                      bool& hasAttribute) {
    // Takes a prefix with an optional attribute: "AB12CD34@0x1F" gives the prefix "ab12cd34" and
    // the attribute 31.
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const size_t at = lower.find('@');
    // Without an '@' the position is npos and substr takes the whole text.
    prefix = lower.substr(0, at);
    hasAttribute = at != std::string::npos;
    // 64 digits are a full SHA-256. `prefix` and `hasAttribute` are already set when this refuses
    // the text, so callers must go by the return value.
    if (prefix.size() < 8 || prefix.size() > 64 || !IsHex(prefix))
        return false;
    if (!hasAttribute)
        return true;
    std::string value = lower.substr(at + 1);
    if (value.rfind("0x", 0) == 0)
        value = value.substr(2);
    // Eight digits are the most that 32 bits hold, and IsHex refuses an empty value and signs, so
    // stoul cannot throw. "ffffffff" becomes -1.
    if (value.size() > 8 || !IsHex(value))
        return false;
    if (attribute)
        *attribute = static_cast<int32_t>(std::stoul(value, nullptr, 16));
    return true;
}

LibraryResult CLibrary::FindProgram(const std::string& text, ProgramRow& row,
                                    std::vector<ProgramRow>* candidates) {
    std::string prefix;
    int32_t attribute = 0;
    bool hasAttribute = false;
    if (candidates)
        candidates->clear();
    // A text that is no fingerprint is simply not found; the database is not asked.
    if (!ParseFingerprint(text, prefix, &attribute, hasAttribute))
        return LibraryResult::kNotFound;
    // Hex digits sort below 'g': the range holds every fingerprint with the prefix.
    const std::string sql = std::string("SELECT ") + kRowColumns +
                            " FROM programs p WHERE p.fingerprint >= ?1 AND p.fingerprint < ?2" +
                            (hasAttribute ? " AND p.attribute = ?3" : "") +
                            " ORDER BY p.fingerprint, p.attribute";
    Sql::CStatement statement;
    int code = db->Prepare(sql.c_str(), statement);
    if (code != SQLITE_OK)
        return Fail(code);
    statement.Bind(1, prefix);
    // For "ab12cd34" the range ends before "ab12cd34g": "ab12cd34f0" lies inside, "ab12cd35" does
    // not.
    statement.Bind(2, prefix + "g");
    if (hasAttribute)
        statement.Bind(3, static_cast<int64_t>(attribute));
    std::vector<ProgramRow> found;
    while ((code = statement.Step()) == SQLITE_ROW) {
        found.emplace_back();
        FillRow(statement, found.back());
    }
    if (code != SQLITE_DONE)
        return Fail(code);
    if (found.empty())
        return LibraryResult::kNotFound;
    for (ProgramRow& candidate : found) {
        const LibraryResult result = FillDetails(candidate);
        if (result != LibraryResult::kOk)
            return result;
    }
    // `row` stays as it was when several match. Even all 64 digits can be ambiguous, as programs
    // with equal data may differ in the attribute; adding "@" and the attribute settles it.
    if (found.size() > 1) {
        if (candidates)
            *candidates = std::move(found);
        return LibraryResult::kAmbiguous;
    }
    row = std::move(found.front());
    return LibraryResult::kOk;
}

LibraryResult CLibrary::GetRow(int64_t id, ProgramRow& row) {
    const std::string sql =
        std::string("SELECT ") + kRowColumns + " FROM programs p WHERE p.id = ?1";
    Sql::CStatement statement;
    int code = db->Prepare(sql.c_str(), statement);
    if (code != SQLITE_OK)
        return Fail(code);
    statement.Bind(1, id);
    code = statement.Step();
    // No row means an unknown id, which is told apart from an error of the database.
    if (code == SQLITE_DONE)
        return LibraryResult::kNotFound;
    if (code != SQLITE_ROW)
        return Fail(code);
    FillRow(statement, row);
    return FillDetails(row);
}

LibraryResult CLibrary::GetProgram(int64_t id, SlotProgram& program) {
    Sql::CStatement* get = nullptr;
    int code = db->Cached("SELECT data, attribute FROM programs WHERE id = ?1", get);
    if (code != SQLITE_OK)
        return Fail(code);
    Sql::CStatementUse use(*get);
    get->Bind(1, id);
    code = get->Step();
    if (code == SQLITE_DONE)
        return LibraryResult::kNotFound;
    if (code != SQLITE_ROW)
        return Fail(code);
    // Replaced only once the row is there, so a missing id or an error leaves the caller's program
    // as it was.
    program = SlotProgram();
    program.data = get->Blob(0);
    program.attribute = static_cast<int32_t>(get->Integer(1));
    return LibraryResult::kOk;
}

LibraryResult CLibrary::GetPlaces(int64_t id, ProgramPlaces& places) {
    places = ProgramPlaces();
    ProgramRow row;
    // Looking up the row first tells a missing program from one that has no places, and brings the
    // drum slots along.
    LibraryResult result = GetRow(id, row);
    if (result != LibraryResult::kOk)
        return result;
    places.drum = row.onDrum;
    Sql::CStatement files;
    int code = db->Prepare(
        "SELECT path, slot, seen FROM file_slots WHERE program = ?1 ORDER BY path, slot", files);
    if (code != SQLITE_OK)
        return Fail(code);
    files.Bind(1, id);
    while ((code = files.Step()) == SQLITE_ROW)
        places.files.push_back({FromUtf8(files.Text(0)), static_cast<int32_t>(files.Integer(1)),
                                TimeOf(files.Integer(2))});
    if (code != SQLITE_DONE)
        return Fail(code);
    Sql::CStatement history;
    // The highest entry number comes first, unlike the files, which go by path.
    code = db->Prepare("SELECT entry, slot FROM history_slots WHERE program = ?1 "
                       "ORDER BY entry DESC, slot",
                       history);
    if (code != SQLITE_OK)
        return Fail(code);
    history.Bind(1, id);
    while ((code = history.Step()) == SQLITE_ROW)
        places.history.push_back(
            {static_cast<long>(history.Integer(0)), static_cast<int32_t>(history.Integer(1))});
    return code == SQLITE_DONE ? LibraryResult::kOk : Fail(code);
}

// --- editing ---------------------------------------------------------------

LibraryResult CLibrary::SetText(const char* sql, int64_t id, const wxString& text) {
    // The statement must take the text as ?1 and the id as ?2.
    Sql::CStatement statement;
    int code = db->Prepare(sql, statement);
    if (code != SQLITE_OK)
        return Fail(code);
    statement.Bind(1, Utf8(text));
    statement.Bind(2, id);
    if ((code = statement.Step()) != SQLITE_DONE)
        return Fail(code);
    // SQLite counts each row that matched, even if its text stayed the same, so 0 means that no
    // program has this id.
    return db->Changes() > 0 ? LibraryResult::kOk : LibraryResult::kNotFound;
}

LibraryResult CLibrary::SetName(int64_t id, const wxString& name) {
    // Trimmed, so that a name of blanks becomes empty and OrderClause puts the program among the
    // unnamed.
    return SetText("UPDATE programs SET name = ?1 WHERE id = ?2", id, Trimmed(name));
}

LibraryResult CLibrary::SetNotes(int64_t id, const wxString& notes) {
    // Unlike a name, the notes are stored with their blanks and line ends as given.
    return SetText("UPDATE programs SET notes = ?1 WHERE id = ?2", id, notes);
}

LibraryResult CLibrary::ChangeTags(const char* sql, int64_t id, const std::vector<wxString>& tags) {
    // All tags of one call share a batch; the statement takes the program as ?1 and the tag as ?2,
    // the reverse of SetText.
    CBatch batch(*this);
    if (batch.Began() != LibraryResult::kOk)
        return batch.Began();
    ProgramRow row;
    // Read only to see that the program exists: a delete for an unknown id would match nothing and
    // look like success.
    LibraryResult result = GetRow(id, row);
    if (result != LibraryResult::kOk)
        return result;
    Sql::CStatement statement;
    int code = db->Prepare(sql, statement);
    if (code != SQLITE_OK)
        return Fail(code);
    for (const wxString& tag : tags) {
        // Trimmed as BindFilter trims the tag it looks for, since that comparison is exact. Tags
        // of blanks only are passed over.
        const wxString trimmed = Trimmed(tag);
        if (trimmed.empty())
            continue;
        Sql::CStatementUse use(statement);
        statement.Bind(1, id);
        statement.Bind(2, Utf8(trimmed));
        if ((code = statement.Step()) != SQLITE_DONE)
            return Fail(code);
    }
    return batch.Commit();
}

LibraryResult CLibrary::AddTags(int64_t id, const std::vector<wxString>& tags) {
    // OR IGNORE lets a tag that the program already has pass without an error.
    return ChangeTags("INSERT OR IGNORE INTO tags (program, tag) VALUES (?1, ?2)", id, tags);
}

LibraryResult CLibrary::RemoveTags(int64_t id, const std::vector<wxString>& tags) {
    // A tag that the program does not have deletes nothing and is no error.
    return ChangeTags("DELETE FROM tags WHERE program = ?1 AND tag = ?2", id, tags);
}

} // namespace Library
