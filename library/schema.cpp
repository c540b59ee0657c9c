/*
 * Brings a database up to the newest schema. A script's place in the list is the version it starts
 * from, and the database's own user_version says where to go on. Each script runs in one write
 * transaction together with its new version number, so the tables and the number are committed or
 * rolled back as one.
 */
#include "library/schema.h"

#include <sqlite3.h>
#include <string>

namespace Library {

namespace {

// Times are Unix seconds. A drum slot whose program is NULL is known to be empty.
const char* const kMigrations[] = {
    R"(
CREATE TABLE programs (
    id INTEGER PRIMARY KEY,
    digest TEXT NOT NULL UNIQUE,
    fingerprint TEXT NOT NULL,
    attribute INTEGER NOT NULL,
    size INTEGER NOT NULL,
    data BLOB NOT NULL,
    name TEXT NOT NULL DEFAULT '',
    notes TEXT NOT NULL DEFAULT '',
    added INTEGER NOT NULL
);
CREATE INDEX programs_fingerprint ON programs (fingerprint, attribute);
CREATE INDEX programs_name ON programs (name = '', name COLLATE NOCASE, fingerprint, attribute);
CREATE TABLE tags (
    program INTEGER NOT NULL REFERENCES programs (id) ON DELETE CASCADE,
    tag TEXT NOT NULL COLLATE NOCASE,
    PRIMARY KEY (program, tag)
) WITHOUT ROWID;
CREATE INDEX tags_tag ON tags (tag);
CREATE TABLE drum_slots (
    drum TEXT NOT NULL,
    bank INTEGER NOT NULL CHECK (bank BETWEEN 0 AND 7),
    slot INTEGER NOT NULL CHECK (slot BETWEEN 0 AND 49),
    program INTEGER REFERENCES programs (id) ON DELETE SET NULL,
    time INTEGER NOT NULL,
    kind TEXT NOT NULL,
    PRIMARY KEY (drum, bank, slot)
);
CREATE INDEX drum_slots_program ON drum_slots (program);
CREATE TABLE file_slots (
    path TEXT NOT NULL,
    slot INTEGER NOT NULL CHECK (slot BETWEEN 0 AND 49),
    program INTEGER NOT NULL REFERENCES programs (id) ON DELETE CASCADE,
    seen INTEGER NOT NULL,
    PRIMARY KEY (path, slot)
);
CREATE INDEX file_slots_program ON file_slots (program);
CREATE TABLE history_slots (
    entry INTEGER NOT NULL,
    slot INTEGER NOT NULL CHECK (slot BETWEEN 0 AND 49),
    program INTEGER NOT NULL REFERENCES programs (id) ON DELETE CASCADE,
    PRIMARY KEY (entry, slot)
);
CREATE INDEX history_slots_program ON history_slots (program);
)",
};

// Follows the list by itself: one script makes version 1, and appending a second makes it 2.
constexpr int kMigrationCount = sizeof kMigrations / sizeof kMigrations[0];

} // namespace

int SchemaVersion() {
    return kMigrationCount;
}

// `code` stays SQLITE_OK with kTooNew, because no SQLite call failed then.
LibraryResult MigrateSchema(Sql::CDatabase& db, int& code) {
    int64_t version = 0;
    // Read without a write lock, so a database that is up to date skips the loop and waits for no
    // other writer.
    code = db.QueryInteger("PRAGMA user_version", version);
    if (code != SQLITE_OK)
        return ResultOfSqlite(code);
    if (version > kMigrationCount)
        return LibraryResult::kTooNew;
    while (version < kMigrationCount) {
        // Lives for one pass of the loop: each return or break before Commit rolls back through
        // its destructor.
        Sql::CWriteTransaction transaction(db);
        if ((code = transaction.Began()) != SQLITE_OK)
            return ResultOfSqlite(code);
        // Another process may have migrated meanwhile.
        if ((code = db.QueryInteger("PRAGMA user_version", version)) != SQLITE_OK)
            return ResultOfSqlite(code);
        if (version > kMigrationCount)
            return LibraryResult::kTooNew;
        if (version == kMigrationCount)
            break;
        const std::string step = std::string(kMigrations[version]) +
                                 "PRAGMA user_version = " + std::to_string(version + 1) + ";";
        if ((code = db.Execute(step.c_str())) != SQLITE_OK)
            return ResultOfSqlite(code);
        if ((code = transaction.Commit()) != SQLITE_OK)
            return ResultOfSqlite(code);
        ++version;
    }
    code = SQLITE_OK;
    return LibraryResult::kOk;
}

} // namespace Library
