#pragma once
// The library's tables, as a list of migrations applied in order. The database's
// user_version is the number of migrations it has had; a migration is never
// changed once released, only followed by another.
#include "library/library_result.h"
#include "library/sqlite.h"

namespace Library {

// How many migrations this program knows: the newest schema's version.
int SchemaVersion();

// Applies the migrations the database lacks, each in a transaction of its own
// (two processes opening a new file at once apply each only once). kTooNew for a
// database of a later schema, which is left as it is. `code` is SQLite's code of a
// failure.
LibraryResult MigrateSchema(Sql::CDatabase& db, int& code);

} // namespace Library
