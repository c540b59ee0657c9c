#pragma once
// The checks of a bank archive before anything of it is sent: unpack it, count its
// files and read every file's slot number. Shared by Send Bank and by anything that
// only verifies an archive, so both give the same texts.
#include <array>
#include <cstdint>
#include <vector>
#include <wx/arrstr.h>
#include <wx/string.h>

// A bank has 50 program slots, numbered 0 to 49.
constexpr int32_t kBankSlots = 50;

// Which destination slots the programs checked so far take.
class CDestinationTable {
public:
    CDestinationTable();

    // Takes slot `program`; false (with the reason in GetMessage) when it is out of
    // range or already taken.
    bool Check(int32_t program);
    // "Success", or why the last check failed.
    const wxString& GetMessage() const { return message; }

private:
    std::array<int32_t, kBankSlots> slots;
    wxString message;
};

// One program of a checked bank: its file and its destination slot.
struct BankProgram {
    wxString path;
    int32_t slot;
};

class CBankArchiveCheck {
public:
    // Unpacks `archivePath` into `folder` (an existing, empty work folder) and checks
    // what it holds. True: GetPrograms lists every program in sending order. False:
    // GetErrorText has the text to show; what was unpacked stays in `folder`.
    bool Run(const wxString& archivePath, const wxString& folder);
    // The checks after unpacking, on the listed files.
    bool CheckFiles(const wxArrayString& files);
    // Run in a work folder of its own, removed again before this returns: for checking
    // an archive without sending it. The programs' paths then name removed files; their
    // slots stay. Fails with "Unable to create temp dir" when no folder can be made.
    bool Verify(const wxString& archivePath);

    const std::vector<BankProgram>& GetPrograms() const { return programs; }
    // Every file that Run unpacked, in the order of the checks; empty when the
    // archive could not be unpacked.
    const wxArrayString& GetFiles() const { return unpacked; }
    const wxString& GetErrorText() const { return errorText; }

private:
    bool Fail(const wxString& text);

    std::vector<BankProgram> programs;
    wxArrayString unpacked;
    wxString errorText;
};
