/*
 * Words the library's results for the user and maps SQLite's codes onto those results. Both
 * functions are stateless switches, and a value that neither switch names ends as the general
 * failure.
 */
#include "library/library_result.h"

#include <sqlite3.h>

namespace Library {

const char* GetLibraryResultName(LibraryResult result) {
    switch (result) {
    case LibraryResult::kOk:
        return "done";
    case LibraryResult::kLocked:
        return "the program library is in use by another program";
    case LibraryResult::kDamaged:
        return "the program library is damaged";
    case LibraryResult::kDiskFull:
        return "the disk is full";
    case LibraryResult::kReadOnly:
        return "the program library cannot be written";
    case LibraryResult::kCannotOpen:
        return "the program library cannot be opened";
    case LibraryResult::kTooNew:
        return "the program library was made by a later version of Bevra Manager";
    case LibraryResult::kNotFound:
        return "no such program in the library";
    case LibraryResult::kAmbiguous:
        return "more than one program has that fingerprint";
    case LibraryResult::kCancelled:
        return "cancelled";
    // Leaves the switch for the text below, which also serves a value outside the enum.
    case LibraryResult::kFailed:
        break;
    }
    return "the program library failed";
}

LibraryResult ResultOfSqlite(int code) {
    // The low byte is the primary code, so an extended code joins its family:
    // SQLITE_BUSY_SNAPSHOT, 517, masks to 5, which is SQLITE_BUSY.
    switch (code & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return LibraryResult::kOk;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return LibraryResult::kLocked;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return LibraryResult::kDamaged;
    case SQLITE_FULL:
        return LibraryResult::kDiskFull;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return LibraryResult::kReadOnly;
    case SQLITE_CANTOPEN:
        return LibraryResult::kCannotOpen;
    // SQLITE_EMPTY, which the query helpers give for an answer without rows, ends here too.
    default:
        break;
    }
    return LibraryResult::kFailed;
}

} // namespace Library
