#pragma once
// Result codes of the file streams.
#include <cstdint>

namespace File {

enum class ErrorCode : int32_t {
    kSuccess = 0,
    kError = 1,
    kHeaderError = 2,
    kChecksumError = 3,
    kArgumentError = 4,
    kFileError = 5,
    kInternalError = 6,
    kTagError = 7,
    kVersionError = 8,
    kMemoryError = 9,
    kStreamReadError = 10,
    kStreamEofError = 11,
};

// The fixed English text of a code; "Undefined error" for anything not in the list.
const char* GetErrorString(ErrorCode code);

} // namespace File
