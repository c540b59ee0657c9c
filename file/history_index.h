#pragma once
// The JSON text of the bank history's index: written in full every time, read
// strictly. Anything unexpected makes the reading fail, and the history then
// rebuilds the index from its archives.
#include <string>
#include <vector>

#include "file/bank_history.h"

namespace File {

// The highest id an index may hold: far beyond any history, and room to count
// on within a 32-bit long.
constexpr long kMaxHistoryId = 1000000000;

std::string WriteHistoryIndex(const std::vector<HistoryEntry>& entries, long nextId);

// False for text that is not an index of this version; `entries` is then unusable.
bool ReadHistoryIndex(const std::string& text, std::vector<HistoryEntry>& entries, long& nextId);

} // namespace File
