/*
 * Reads program files from disk and builds two results on them: the listing of an archive and the
 * comparison of two banks. InspectArchive lets CBankArchiveCheck unpack into a temporary folder
 * and copies names and bytes into the report, which then no longer depends on that folder.
 * CompareBanks takes checks that have already run and reads their files again through
 * ReadProgramFile. Failures are kept as error codes and texts, so one unreadable file does not
 * stop the others from being handled.
 */
#include "cli/archive_report.h"

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <wx/filename.h>

#include "file/bin_file_stream.h"
#include "file/error_codes.h"
#include "file/temp_folder.h"
#include "manager/bank_check.h"
#include "pexa/bank/bank_numbers.h"
#include "protocol/progdump.h"

namespace Cli {

namespace {

constexpr size_t kMaxSendSize = Protocol::ProgDump::kMaxSendSize;

} // namespace

ProgramFile ReadProgramFile(const wxString& path) {
    ProgramFile file;
    File::CBINFileInputStream in(path, &file.info);
    file.error = in.ReadInfo();
    if (file.error != File::ErrorCode::kSuccess)
        return file;
    file.data.resize(in.GetSize());
    // A file without data skips the read and stays a success. A short read drops the partial
    // bytes, so data that comes with kSuccess is complete.
    if (!file.data.empty() &&
        in.Read(file.data.data(), file.data.size()).LastRead() != file.data.size()) {
        file.data.clear();
        file.error = File::ErrorCode::kStreamReadError;
    }
    return file;
}

ArchiveReport InspectArchive(const wxString& archive) {
    ArchiveReport report;
    // Must outlive the loop below, which reads the unpacked files from this folder.
    const File::TempFolder folder;
    if (!folder.created) {
        report.error = "Unable to create temp dir";
        return report;
    }
    CBankArchiveCheck check;
    report.accepted = check.Run(archive, folder.path);
    if (!report.accepted)
        report.error = check.GetErrorText();
    // Runs for a refused archive too, so the report can show the files beside the reason.
    for (const wxString& path : check.GetFiles()) {
        wxFileName name(path);
        // Cuts off the temporary folder, leaving the path inside the archive, with forward slashes
        // on every platform.
        name.MakeRelativeTo(folder.path);
        report.entries.push_back({name.GetFullPath(wxPATH_UNIX), ReadProgramFile(path)});
    }
    // By slot, as the drum holds them; files without a slot at the end, by name.
    const auto slotOf = [](const ArchiveEntry& entry) {
        return entry.program.error == File::ErrorCode::kSuccess ? entry.program.info.GetSlot()
                                                                : INT32_MAX;
    };
    // Two files that claim the same slot both stay in the list, ordered by name.
    std::stable_sort(report.entries.begin(), report.entries.end(),
                     [&slotOf](const ArchiveEntry& a, const ArchiveEntry& b) {
                         const int32_t slotA = slotOf(a);
                         const int32_t slotB = slotOf(b);
                         return slotA != slotB ? slotA < slotB : a.name < b.name;
                     });
    for (const ArchiveEntry& entry : report.entries) {
        const ProgramFile& program = entry.program;
        // A program of exactly kMaxSendSize bytes gets no warning.
        if (program.error == File::ErrorCode::kSuccess && program.data.size() > kMaxSendSize)
            report.warnings.push_back(
                OversizedProgramText(program.info.GetSlot(), program.data.size()));
    }
    return report;
}

namespace {

wxString SlotText(int32_t slot, const wxString& path) {
    return wxString::Format("Slot %d (%s): ", Pexa::Bank::ShownSlotNumber(slot),
                            wxFileName(path).GetFullName());
}

} // namespace

// The files that both checks list must still exist on disk, because they are opened again here.
std::vector<wxString> CompareBanks(const CBankArchiveCheck& sent,
                                   const CBankArchiveCheck* fetched) {
    // Stays empty when `fetched` is null, so every readable program sent is then reported as
    // absent from the drum.
    std::map<int32_t, wxString> onDrum;
    if (fetched)
        for (const BankProgram& program : fetched->GetPrograms())
            onDrum[program.slot] = program.path;

    std::vector<wxString> differences;
    // Walks the sent programs, so a slot filled on the drum alone is not reported.
    for (const BankProgram& program : sent.GetPrograms()) {
        const wxString where = SlotText(program.slot, program.path);
        const ProgramFile mine = ReadProgramFile(program.path);
        if (mine.error != File::ErrorCode::kSuccess) {
            differences.push_back(
                where + "the archive's file cannot be read: " + File::GetErrorString(mine.error));
            continue;
        }
        const auto found = onDrum.find(program.slot);
        // Get Bank keeps a program without data too: a slot it did not find is empty.
        if (found == onDrum.end()) {
            differences.push_back(where + "no program on the drum");
            continue;
        }
        const ProgramFile theirs = ReadProgramFile(found->second);
        if (theirs.error != File::ErrorCode::kSuccess) {
            differences.push_back(
                where + "the fetched file cannot be read: " + File::GetErrorString(theirs.error));
            continue;
        }
        // Data and attribute are tested separately: one slot can add two texts. The two sizes may
        // be equal, since the bytes themselves are compared.
        if (mine.data != theirs.data)
            differences.push_back(where +
                                  wxString::Format("data differ (%zu bytes sent, %zu on the drum)",
                                                   mine.data.size(), theirs.data.size()));
        if (mine.info.GetAttribute() != theirs.info.GetAttribute())
            differences.push_back(
                where + wxString::Format("attribute differs (0x%02X sent, 0x%02X on the drum)",
                                         mine.info.GetAttribute(), theirs.info.GetAttribute()));
    }
    return differences;
}

} // namespace Cli
