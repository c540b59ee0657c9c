#pragma once
// What the program library answers with.

namespace Library {

enum class LibraryResult {
    kOk,
    kLocked,     // another program holds the library longer than the busy time-out
    kDamaged,    // the file is no database, or fails its check
    kDiskFull,   // the disk or the file system's quota is full
    kReadOnly,   // the file or its folder cannot be written
    kCannotOpen, // the folder or the file cannot be made or opened
    kTooNew,     // made by a later version of the program: left alone
    kNotFound,   // no program of that fingerprint
    kAmbiguous,  // a fingerprint prefix that more than one program has
    kCancelled,  // the caller's progress said stop
    kFailed,     // any other failure of the database
};

// A short English text for each result: "the program library is in use by another program".
const char* GetLibraryResultName(LibraryResult result);

// The result for one of SQLite's result codes.
LibraryResult ResultOfSqlite(int code);

} // namespace Library
