/*
 * Wraps SQLite's C calls so that connection and statement handles are freed by their owners. A
 * connection prepares a statement for the caller or keeps it in a cache by its SQL text; the
 * caller binds values, steps, and reads columns while the answer is SQLITE_ROW. Binds count from
 * 1, columns from 0. Values are copied both ways, so neither side depends on the other's buffers.
 */
#include "library/sqlite.h"

#include <sqlite3.h>

namespace Library {
namespace Sql {

void ConnectionCloser::operator()(sqlite3* db) const {
    // Statements are finalized before their connection: they belong to it.
    sqlite3_close_v2(db);
}

void StatementFinalizer::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

int CDatabase::Open(const std::string& path, bool create) {
    Close();
    sqlite3* handle = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    const int code = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
    // Kept even when opening failed: SQLite usually hands out a handle then too, which must be
    // closed and holds the text for ErrorMessage. IsOpen is therefore no proof that Open
    // succeeded.
    db.reset(handle);
    // With primary codes only, comparisons such as Commit's with SQLITE_BUSY match exactly.
    if (code == SQLITE_OK)
        sqlite3_extended_result_codes(handle, 0);
    return code;
}

int CDatabase::Execute(const char* sql) {
    return sqlite3_exec(db.get(), sql, nullptr, nullptr, nullptr);
}

int CDatabase::Prepare(const char* sql, CStatement& statement) {
    sqlite3_stmt* handle = nullptr;
    const int code = sqlite3_prepare_v2(db.get(), sql, -1, &handle, nullptr);
    // Finalizes what the statement held before; after a failure the handle is null and the
    // statement is left empty.
    statement.statement.reset(handle);
    return code;
}

// One SQL text means one shared statement, so two overlapping uses of the same text would disturb
// each other's binds and rows.
int CDatabase::Cached(const char* sql, CStatement*& statement) {
    std::unique_ptr<CStatement>& kept = cache[sql];
    if (!kept) {
        auto prepared = std::make_unique<CStatement>();
        const int code = Prepare(sql, *prepared);
        if (code != SQLITE_OK) {
            // Removes the empty entry that the lookup above created; `kept` must not be used after
            // this.
            cache.erase(sql);
            return code;
        }
        kept = std::move(prepared);
    }
    // The cache stays the owner: the pointer holds until Close, or an Open, clears it.
    statement = kept.get();
    return SQLITE_OK;
}

// Reads the first column of the first row. No row becomes SQLITE_EMPTY, as SQLITE_DONE would pass
// for success in Succeeded; `value` is then left as it was.
int CDatabase::QueryInteger(const char* sql, int64_t& value) {
    CStatement statement;
    int code = Prepare(sql, statement);
    if (code != SQLITE_OK)
        return code;
    code = statement.Step();
    if (code == SQLITE_ROW)
        value = statement.Integer(0);
    return code == SQLITE_ROW ? SQLITE_OK : code == SQLITE_DONE ? SQLITE_EMPTY : code;
}

int CDatabase::QueryText(const char* sql, std::string& value) {
    CStatement statement;
    int code = Prepare(sql, statement);
    if (code != SQLITE_OK)
        return code;
    code = statement.Step();
    if (code == SQLITE_ROW)
        value = statement.Text(0);
    return code == SQLITE_ROW ? SQLITE_OK : code == SQLITE_DONE ? SQLITE_EMPTY : code;
}

void CDatabase::SetBusyTimeout(int milliseconds) {
    sqlite3_busy_timeout(db.get(), milliseconds);
}

int64_t CDatabase::LastInsertRowId() const {
    return sqlite3_last_insert_rowid(db.get());
}

int CDatabase::Changes() const {
    return sqlite3_changes(db.get());
}

bool CDatabase::IsReadOnly() const {
    return sqlite3_db_readonly(db.get(), "main") == 1;
}

std::string CDatabase::ErrorMessage() const {
    return db ? sqlite3_errmsg(db.get()) : "out of memory";
}

int CStatement::Bind(int index, int64_t value) {
    return sqlite3_bind_int64(statement.get(), index, value);
}

int CStatement::Bind(int index, const std::string& text) {
    // The length is passed, so zero bytes inside the text are kept, and SQLITE_TRANSIENT has
    // SQLite copy it before this returns.
    return sqlite3_bind_text(statement.get(), index, text.data(), static_cast<int>(text.size()),
                             SQLITE_TRANSIENT);
}

int CStatement::Bind(int index, const std::vector<uint8_t>& blob) {
    // A zero-length blob, not NULL: an empty program is still a program.
    return sqlite3_bind_blob(statement.get(), index, blob.empty() ? "" : (const void*)blob.data(),
                             static_cast<int>(blob.size()), SQLITE_TRANSIENT);
}

int CStatement::BindNull(int index) {
    return sqlite3_bind_null(statement.get(), index);
}

int CStatement::Step() {
    return sqlite3_step(statement.get());
}

void CStatement::Reset() {
    sqlite3_reset(statement.get());
    // A reset alone keeps the old binds, which the next use of a cached statement would inherit.
    sqlite3_clear_bindings(statement.get());
}

int64_t CStatement::Integer(int column) const {
    return sqlite3_column_int64(statement.get(), column);
}

std::string CStatement::Text(int column) const {
    const unsigned char* text = sqlite3_column_text(statement.get(), column);
    // Asked after the text, since fetching the text may convert the value and change its length.
    const int size = sqlite3_column_bytes(statement.get(), column);
    return text ? std::string(reinterpret_cast<const char*>(text), size) : std::string();
}

std::vector<uint8_t> CStatement::Blob(int column) const {
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement.get(), column));
    const int size = sqlite3_column_bytes(statement.get(), column);
    // SQLite gives a null pointer for a zero-length blob as well as for NULL; both become an empty
    // vector, and IsNull tells them apart.
    return bytes ? std::vector<uint8_t>(bytes, bytes + size) : std::vector<uint8_t>();
}

bool CStatement::IsNull(int column) const {
    return sqlite3_column_type(statement.get(), column) == SQLITE_NULL;
}

// The members are set in the order they are declared, so `open` can rely on `began`.
CWriteTransaction::CWriteTransaction(CDatabase& db)
    : database(db), began(db.Execute("BEGIN IMMEDIATE")), open(began == SQLITE_OK) {
}

CWriteTransaction::~CWriteTransaction() {
    if (open)
        database.Execute("ROLLBACK");
}

// Answers with the failure of BEGIN when the transaction never started.
int CWriteTransaction::Commit() {
    if (!open)
        return began;
    const int code = database.Execute("COMMIT");
    // A COMMIT that failed on a busy reader may be tried again; any other failure
    // has ended the transaction already.
    open = code == SQLITE_BUSY;
    return code;
}

bool Succeeded(int code) {
    return code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE;
}

} // namespace Sql
} // namespace Library
