#pragma once
// A thin owner of SQLite's connection and statement handles. Every call answers
// with SQLite's result code; nothing here throws.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace Library {
namespace Sql {

struct ConnectionCloser {
    void operator()(sqlite3* db) const;
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const;
};

class CStatement;

class CDatabase {
public:
    CDatabase() = default;

    // Opens (and with `create` makes) the file at `path` (UTF-8) for reading and writing.
    int Open(const std::string& path, bool create);
    void Close() {
        cache.clear();
        db.reset();
    }
    bool IsOpen() const { return db != nullptr; }

    // Runs one or more statements without results.
    int Execute(const char* sql);
    // Prepares one statement into `statement`.
    int Prepare(const char* sql, CStatement& statement);
    // The statement of `sql`, prepared once and kept for the life of the connection;
    // ready to bind and run. Hold it with a CStatementUse so that it is reset after.
    int Cached(const char* sql, CStatement*& statement);
    // The one integer or text that `sql` answers with.
    int QueryInteger(const char* sql, int64_t& value);
    int QueryText(const char* sql, std::string& value);

    void SetBusyTimeout(int milliseconds);
    int64_t LastInsertRowId() const;
    // Rows the last INSERT, UPDATE or DELETE changed.
    int Changes() const;
    // True when the file could only be opened for reading.
    bool IsReadOnly() const;
    // The connection's text for its last failure.
    std::string ErrorMessage() const;

private:
    std::unique_ptr<sqlite3, ConnectionCloser> db;
    // After the connection: the statements go first.
    std::map<std::string, std::unique_ptr<CStatement>> cache;
};

class CStatement {
public:
    CStatement() = default;

    // Binds are numbered from 1, as in SQL's ?1, ?2, ...
    int Bind(int index, int64_t value);
    int Bind(int index, const std::string& text);
    int Bind(int index, const std::vector<uint8_t>& blob);
    int BindNull(int index);

    // SQLITE_ROW while there is a row, SQLITE_DONE at the end, else a failure.
    int Step();
    // Ready to run again, with its binds cleared.
    void Reset();

    int64_t Integer(int column) const;
    std::string Text(int column) const;
    std::vector<uint8_t> Blob(int column) const;
    bool IsNull(int column) const;

private:
    friend class CDatabase;
    std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement;
};

// Resets a kept statement when it goes, so that it holds no read lock after.
class CStatementUse {
public:
    explicit CStatementUse(CStatement& statement) : used(statement) {}
    ~CStatementUse() { used.Reset(); }
    CStatementUse(const CStatementUse&) = delete;
    CStatementUse& operator=(const CStatementUse&) = delete;

private:
    CStatement& used;
};

// A write transaction taken at once (BEGIN IMMEDIATE), so that it waits for another
// writer within the busy time-out instead of failing half-way. Rolled back unless
// committed.
class CWriteTransaction {
public:
    explicit CWriteTransaction(CDatabase& database);
    ~CWriteTransaction();
    CWriteTransaction(const CWriteTransaction&) = delete;
    CWriteTransaction& operator=(const CWriteTransaction&) = delete;

    // SQLITE_OK when the transaction began.
    int Began() const { return began; }
    int Commit();

private:
    CDatabase& database;
    int began;
    bool open;
};

// Whether a result code is one of success: SQLITE_OK, SQLITE_ROW, SQLITE_DONE.
bool Succeeded(int code);

} // namespace Sql
} // namespace Library
