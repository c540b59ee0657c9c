/*
 * Edits a bank as whole snapshots. Move and Put change a copy of the slots and hand it to Edit,
 * which keeps the old state for Undo; Undo and Redo pass states between two stacks. `saved` is the
 * state that IsModified compares with.
 */
#include "manager/bank_document.h"

bool CBankDocument::Open(const wxString& file, wxString& error) {
    CBankSlots read;
    if (!ReadBankSlots(file, read, error)) {
        // Drops the path and the undo states too, so nothing of the earlier document remains.
        Assign(CBankSlots());
        return false;
    }
    Assign(read, file);
    return true;
}

void CBankDocument::Assign(const CBankSlots& bankSlots, const wxString& file) {
    slots = bankSlots;
    saved = bankSlots;
    path = file;
    undo.clear();
    redo.clear();
}

void CBankDocument::Edit(const CBankSlots& after) {
    undo.push_back(slots);
    redo.clear();
    slots = after;
}

bool CBankDocument::Move(int32_t from, int32_t to) {
    if (from == to || (!slots.At(from) && !slots.At(to)))
        return false;
    CBankSlots after = slots;
    // Both programs are read from the untouched `slots`, so the first Set cannot lose what the
    // second needs.
    after.Set(to, slots.At(from));
    after.Set(from, slots.At(to));
    Edit(after);
    return true;
}

bool CBankDocument::Put(int32_t slot, const CBankSlots::Slot& program) {
    const CBankSlots::Slot& now = slots.At(slot);
    if (now.has_value() == program.has_value() && (!now || now->SameAs(*program)))
        return false;
    CBankSlots after = slots;
    after.Set(slot, program);
    Edit(after);
    return true;
}

void CBankDocument::Undo() {
    if (undo.empty())
        return;
    redo.push_back(slots);
    slots = undo.back();
    undo.pop_back();
}

void CBankDocument::Redo() {
    if (redo.empty())
        return;
    undo.push_back(slots);
    slots = redo.back();
    redo.pop_back();
}

bool CBankDocument::Save(wxString& error, const wxString& target) {
    const wxString file = target.empty() ? path : target;
    if (file.empty()) {
        error = "No file to save to";
        return false;
    }
    if (!WriteBankSlots(slots, file, error))
        return false;
    path = file;
    // The undo states stay, so an Undo after saving can make the document modified again.
    saved = slots;
    return true;
}
