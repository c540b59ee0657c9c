#include "manager/bank_check.h"

#include <algorithm>
#include <vector>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "file/bin_file_stream.h"
#include "file/error_codes.h"
#include "file/file_info.h"
#include "file/temp_folder.h"
#include "pexa/port/packers.h"
#include "protocol/progdump.h"
#include "queue/folder_zip.h"

CDestinationTable::CDestinationTable() : message("Success") {
    slots.fill(-1);
}

bool CDestinationTable::Check(int32_t program) {
    if (static_cast<uint32_t>(program) >= static_cast<uint32_t>(kBankSlots)) {
        message =
            wxString::Format("Program meta data is invalid (entry %d >= %d)", program, kBankSlots);
        return false;
    }
    if (slots[program] != -1) {
        message = wxString::Format("Several programs want program destination %d",
                                   Pexa::Bank::ShownSlotNumber(program));
        return false;
    }
    slots[program] = program;
    return true;
}

namespace {

wxString ProblemText(const wxString& reason) {
    return wxString::Format("There was a problem with the bank archive:\n\n%s", reason);
}

} // namespace

wxString OversizedProgramText(int32_t slot, size_t size) {
    return wxString::Format("Program %d is %zu bytes: Send Bank cannot send programs over %u bytes",
                            Pexa::Bank::ShownSlotNumber(slot), size,
                            Protocol::ProgDump::kMaxSendSize);
}

wxString EntryLabel(const wxString& entry, const wxString& archivePath) {
    return entry + " in " + wxFileName(archivePath).GetFullName();
}

bool CBankArchiveCheck::CheckReadable(const wxString& archivePath) {
    if (wxFileName::DirExists(archivePath))
        return Fail(wxString::Format("%s is a folder, not a bank file", archivePath));
    if (!wxFileName::FileExists(archivePath))
        return Fail(wxString::Format("File %s does not exist", archivePath));
    // The system's reason, such as a permission, rather than "corrupt"; the
    // toolkit's own log stays quiet, the text says it.
    wxLogNull quiet;
    wxFile file;
    if (!file.Open(archivePath))
        return Fail(wxString::Format("Unable to open file %s: %s", archivePath,
                                     wxSysErrorMsgStr(wxSysErrorCode())));
    return true;
}

wxString CBankArchiveCheck::Label(const wxString& file) const {
    if (archive.empty())
        return file;
    wxFileName name(file);
    if (!folder.empty())
        name.MakeRelativeTo(folder);
    return EntryLabel(name.GetFullPath(wxPATH_UNIX), archive);
}

bool CBankArchiveCheck::Run(const wxString& archivePath, const wxString& workFolder) {
    programs.clear();
    slots = CBankSlots();
    unpacked.clear();
    archive = archivePath;
    folder = workFolder;
    if (!CheckReadable(archivePath))
        return false;
    Queue::CFolderUnzip unzip(archivePath, folder);
    // The unzip step's own reason stays unshown: the user only learns the archive is bad.
    if (unzip.Run() != Queue::StepResult::kOk)
        return Fail("Bank archive seems corrupt");
    unpacked = unzip.GetFiles();
    return CheckFiles(unpacked);
}

bool CBankArchiveCheck::Verify(const wxString& archivePath) {
    const File::TempFolder work;
    if (!work.created)
        return Fail("Unable to create temp dir");
    return Run(archivePath, work.path);
}

bool CBankArchiveCheck::CheckFiles(const wxArrayString& files) {
    programs.clear();
    BankFiles from;
    wxString error;
    if (!ReadProgramFiles(
            files, [this](const wxString& file) { return Label(file); }, slots, error, &from))
        return Fail(error);
    // In the order the archive lists them, so that the first one it holds is named.
    for (const wxString& file : files) {
        const auto slot = std::find(from.begin(), from.end(), file) - from.begin();
        const std::vector<uint8_t>& data = slots.At(static_cast<int32_t>(slot))->data;
        // Checked here as well as by the sending step, so that no program of such an
        // archive reaches the drum.
        if (data.size() > Protocol::ProgDump::kMaxSendSize)
            return Fail(ProblemText(
                wxString::Format("%s is too large to send (%zu bytes, max is %u)", Label(file),
                                 data.size(), Protocol::ProgDump::kMaxSendSize)));
        // A program whose last bits have no septet would arrive cut: refused
        // now rather than after earlier slots have been overwritten.
        if (!Pexa::Port::CanPackBytes(static_cast<uint32_t>(data.size()), data.data()))
            return Fail(ProblemText(wxString::Format(
                "%s cannot be sent whole: its last bits would be lost", Label(file))));
    }
    // In slot order, whatever order the archive's folder listed them in: a Send cut
    // short then leaves the first slots written, not scattered ones.
    for (int32_t slot = 0; slot < kBankSlots; ++slot) {
        if (!from[slot].empty())
            programs.push_back({from[slot], slot, Label(from[slot])});
    }
    return true;
}

bool CBankArchiveCheck::Fail(const wxString& text) {
    programs.clear();
    slots = CBankSlots();
    errorText = text;
    return false;
}
