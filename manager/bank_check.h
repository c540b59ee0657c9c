#pragma once
// The checks of a bank archive before anything of it is sent: unpack it, read
// every program once into the bank it holds, and check that each can be sent.
// Shared by Send Bank and by anything that only verifies an archive, so both
// give the same texts.
#include <array>
#include <cstdint>
#include <vector>
#include <wx/arrstr.h>
#include <wx/string.h>

#include "manager/bank_slots.h"
#include "pexa/bank/bank_numbers.h"

// The program slots of a bank, numbered 0 to 49.
using Pexa::Bank::kBankSlots;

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

// The warning for a program that Get Bank saved but Send Bank cannot send:
// "Program 12 is 250 bytes: Send Bank cannot send programs over 245 bytes".
// `slot` is 0 to 49 and shown as 1 to 50.
wxString OversizedProgramText(int32_t slot, size_t size);

// An entry of an archive as the user can find it: "Program 040.vx4p in Live
// set.vx4_bank". The work folder that it was unpacked into is gone by the time
// the user reads a text, so it is never named.
wxString EntryLabel(const wxString& entry, const wxString& archivePath);

// One program of a checked bank: its file, its destination slot and its name.
struct BankProgram {
    wxString path;
    int32_t slot;
    wxString label; // the file as texts name it (EntryLabel)
};

class CBankArchiveCheck {
public:
    // Unpacks `archivePath` into `folder` (an existing, empty work folder) and checks
    // what it holds. True: GetPrograms lists every program in slot order, as it is sent. False:
    // GetErrorText has the text to show; what was unpacked stays in `folder`.
    bool Run(const wxString& archivePath, const wxString& folder);
    // The checks after unpacking, on the listed files; texts name a file by its
    // entry in the archive that Run unpacked.
    bool CheckFiles(const wxArrayString& files);
    // Run in a work folder of its own, removed again before this returns: for checking
    // an archive without sending it. The programs' paths then name removed files; their
    // slots stay. Fails with "Unable to create temp dir" when no folder can be made.
    bool Verify(const wxString& archivePath);

    const std::vector<BankProgram>& GetPrograms() const { return programs; }
    // The bank the archive holds, as the checks read it: what a preview and a
    // compare use without reading the files again.
    const CBankSlots& GetSlots() const { return slots; }
    // Every file that Run unpacked, in the order of the checks; empty when the
    // archive could not be unpacked.
    const wxArrayString& GetFiles() const { return unpacked; }
    const wxString& GetErrorText() const { return errorText; }

private:
    bool Fail(const wxString& text);
    // Whether the archive can be opened at all; false with the text set.
    bool CheckReadable(const wxString& archivePath);
    wxString Label(const wxString& file) const;

    std::vector<BankProgram> programs;
    CBankSlots slots;
    wxString archive;
    wxString folder;
    wxArrayString unpacked;
    wxString errorText;
};
