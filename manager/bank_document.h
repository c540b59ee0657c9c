#pragma once
// A bank file open for rearranging: its slots, the edits made to them with Undo
// and Redo, and saving them as a complete new archive.
#include <cstdint>
#include <vector>
#include <wx/string.h>

#include "manager/bank_slots.h"

class CBankDocument {
public:
    // Reads `path`; false with `error` set (the document is then empty).
    bool Open(const wxString& path, wxString& error);
    // A document of slots not read from a file (a history entry, the drum's bank).
    void Assign(const CBankSlots& bankSlots, const wxString& path = wxString());

    const CBankSlots& GetSlots() const { return slots; }
    const wxString& GetPath() const { return path; }
    // Edits since the last Open, Assign or Save.
    bool IsModified() const { return slots != saved; }

    // The edits; each is one step of Undo. `from` and `to` are slots 0 to 49.
    // Moves the program of `from` into `to`; what `to` held goes to `from`
    // (a swap). False when both are empty or the same slot.
    bool Move(int32_t from, int32_t to);
    // Puts `program` into `slot`, replacing what it held; false when it held that already.
    bool Put(int32_t slot, const CBankSlots::Slot& program);
    // Empties `slot`; false when it is empty.
    bool Clear(int32_t slot) { return Put(slot, std::nullopt); }

    bool CanUndo() const { return !undo.empty(); }
    bool CanRedo() const { return !redo.empty(); }
    void Undo();
    void Redo();

    // Writes the slots to `target` (the document's own path when empty) as Get Bank
    // writes a bank; the document then names that file and is unmodified.
    bool Save(wxString& error, const wxString& target = wxString());

private:
    void Edit(const CBankSlots& after);

    CBankSlots slots;
    CBankSlots saved;
    wxString path;
    std::vector<CBankSlots> undo;
    std::vector<CBankSlots> redo;
};
