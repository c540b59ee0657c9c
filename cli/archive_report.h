#pragma once
// Bank archives without MIDI: what an archive holds and whether Send Bank would
// accept it (through Send Bank's own checks, so the texts are the same), and the
// comparison of a sent archive with the bank fetched back from the drum.
#include <cstdint>
#include <vector>
#include <wx/string.h>

#include "file/error_codes.h"
#include "file/file_info.h"

class CBankArchiveCheck;

namespace Cli {

// One program file as it is read from disk.
struct ProgramFile {
    // Of its header and checksum; kSuccess when readable.
    File::ErrorCode error = File::ErrorCode::kError;
    File::FileInfo info;
    std::vector<uint8_t> data;
};

ProgramFile ReadProgramFile(const wxString& path);

// One file of an archive.
struct ArchiveEntry {
    wxString name; // the file's name in the archive
    ProgramFile program;
};

struct ArchiveReport {
    bool accepted = false;
    wxString error;                    // Send Bank's text when not accepted
    std::vector<ArchiveEntry> entries; // every file unpacked, by slot; unreadable ones last
    std::vector<wxString> warnings;    // programs too large to send (OversizedProgramText)
};

// Unpacks `archive` into a work folder of its own (removed again) and checks it.
ArchiveReport InspectArchive(const wxString& archive);

// The slots whose program on the drum differs from the one in the sent archive,
// one text each ("Slot 4 (Program 003.vx4p): ..."). `sent` and `fetched` are
// checks that have run on the sent archive and on the one fetched back;
// `fetched` may be null for a bank that came back without any program.
std::vector<wxString> CompareBanks(const CBankArchiveCheck& sent, const CBankArchiveCheck* fetched);

} // namespace Cli
