// Arbitrary text as the bank history's index, which another process may have
// written or spoilt. An index that reads must hold only what the history can use,
// and must read back the same once written again.
#include "file/history_index.h"

#include <cstdint>
#include <string>
#include <vector>
#include <wx/init.h>
#include <wx/log.h>

namespace {

bool Usable(const File::HistoryEntry& entry, long nextId) {
    return entry.id >= 1 && entry.id < nextId && entry.bank >= 0 && entry.bank < 8 &&
           entry.programs >= 0 && entry.programs <= 50 && !entry.file.empty() &&
           entry.file.find_first_of("/\\:") == wxString::npos && entry.file != "." &&
           entry.file != ".." && entry.time.IsValid();
}

bool Same(const File::HistoryEntry& a, const File::HistoryEntry& b) {
    return a.id == b.id && a.file == b.file && a.bank == b.bank && a.time == b.time &&
           a.kind == b.kind && a.programs == b.programs && a.source == b.source &&
           a.bytes == b.bytes && a.drumIn == b.drumIn && a.drumOut == b.drumOut;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static wxInitializer wx;
    wxLog::EnableLogging(false); // debug diagnostics would only slow the run
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<File::HistoryEntry> entries;
    long nextId = 0;
    if (!File::ReadHistoryIndex(text, entries, nextId))
        return 0;
    if (nextId < 1)
        __builtin_trap();
    for (const File::HistoryEntry& entry : entries)
        if (!Usable(entry, nextId))
            __builtin_trap();

    std::vector<File::HistoryEntry> again;
    long nextAgain = 0;
    if (!File::ReadHistoryIndex(File::WriteHistoryIndex(entries, nextId), again, nextAgain) ||
        nextAgain != nextId || again.size() != entries.size())
        __builtin_trap();
    for (size_t i = 0; i < entries.size(); ++i)
        if (!Same(entries[i], again[i]))
            __builtin_trap();
    return 0;
}
