/*
 * Shows one bank document as a sortable list of slots and lets the user rearrange it, save it and
 * compare it slot by slot with a second bank. Commands from the menu, keys and mouse end in a few
 * edit methods that change the document and then call ShowSlots, which rebuilds rows, summary,
 * title and menu state from it. Comparisons from a file, the history or the drum meet in
 * CompareWith, which stores the second bank. Rows are display positions that change with sorting,
 * so each row carries its slot index as item data and the edits work on slots.
 */
#include "dialogs/bank_view.h"

#include "dialogs/dialog_drum_bank.h"
#include "dialogs/dialog_history.h"

#include <algorithm>
#include <vector>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/toplevel.h>

#include "pexa/bank/bank_numbers.h"

namespace {

// The ids start 400 above the toolkit's highest stock id and count up from there, ID_CLEAR_SLOT
// being 406 above it, so they cannot collide with wxID_SAVE and the other stock ids bound in the
// same window.
enum {
    ID_COMPARE_FILE = wxID_HIGHEST + 400,
    ID_COMPARE_HISTORY,
    ID_COMPARE_DRUM,
    ID_MOVE_UP,
    ID_MOVE_DOWN,
    ID_COPY_OTHER,
    ID_CLEAR_SLOT,
};

// Caption of the message boxes that belong to the drum compare.
const char kCompareDrum[] = "Compare With Drum Bank";

// One-cell description of a program for the "Other bank" column. The attribute is padded to two
// hex digits: a program of 412 bytes with attribute 5 starts "412 B, 0x05, ".
wxString ProgramText(const CBankSlots::Slot& slot) {
    if (!slot)
        return "empty";
    return wxString::Format("%zu B, 0x%02X, %s", slot->data.size(),
                            static_cast<unsigned>(slot->attribute), slot->Fingerprint());
}

// A window over the main window looks like the program's: its icon, and centred
// over the window it belongs to.
void LikeItsParent(wxTopLevelWindow& window) {
    // The cast gives null when the topmost parent is no top-level window. The icon count is
    // checked too, so that an empty bundle does not replace the icons the window already has.
    auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(window.GetParent()));
    if (top != nullptr && top->GetIcons().GetIconCount() > 0)
        window.SetIcons(top->GetIcons());
    window.CentreOnParent();
}

// What a column sorts by: numbers first by value, text by itself.
struct SortKey {
    // Columns that sort by text give every row the same number, which leaves the decision to the
    // text; numeric columns leave the text empty.
    long number;
    wxString text;
    bool operator<(const SortKey& other) const {
        return number != other.number ? number < other.number : text < other.text;
    }
};

} // namespace

// The window keeps its own copy of the document, so edits here do not reach the caller's object.
// The name is used only while the document has no path.
CBankView::CBankView(wxWindow* parent, const CBankDocument& shown, const wxString& name)
    : wxFrame(parent, wxID_ANY, wxString(), wxDefaultPosition, wxSize(720, 640)), document(shown),
      copyName(name) {
    auto* panel = new wxPanel(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    list = new wxListCtrl(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                          wxLC_REPORT | wxLC_SINGLE_SEL);
    list->SetName("ID_LIST_SLOTS");
    // The order here must match the Column enum: RowText and the sort keys get the column's index,
    // so a swapped entry would put values under the wrong heading. Widths are in
    // device-independent pixels and scaled on use.
    const struct {
        const char* title;
        int width;
        wxListColumnFormat format;
    } columns[kColumns] = {
        {"Slot", 50, wxLIST_FORMAT_RIGHT},      {"Size", 60, wxLIST_FORMAT_RIGHT},
        {"Attribute", 75, wxLIST_FORMAT_RIGHT}, {"Fingerprint", 95, wxLIST_FORMAT_LEFT},
        {"Note", 120, wxLIST_FORMAT_LEFT},      {"Other bank", 170, wxLIST_FORMAT_LEFT},
        {"Compared", 90, wxLIST_FORMAT_LEFT},
    };
    for (int i = 0; i < kColumns; ++i)
        list->AppendColumn(columns[i].title, columns[i].format, FromDIP(columns[i].width));
    column->Add(list, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, FromDIP(8));
    summary = new wxStaticText(panel, wxID_ANY, wxString());
    summary->SetName("ID_STATIC_SUMMARY");
    column->Add(summary, 0, wxEXPAND | wxALL, FromDIP(8));
    panel->SetSizer(column);

    // The menus come before the first ShowSlots, because that ends in UpdateCommands, which does
    // nothing without a menu bar.
    BuildMenus();
    list->Bind(wxEVT_LIST_COL_CLICK, &CBankView::OnColumnClick, this);
    list->Bind(wxEVT_LIST_BEGIN_DRAG, &CBankView::OnBeginDrag, this);
    list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { UpdateCommands(); });
    Bind(wxEVT_CLOSE_WINDOW, &CBankView::OnClose, this);
    // The list would take Alt+Up and Alt+Down for plain arrows before the menu sees them.
    Bind(wxEVT_CHAR_HOOK, &CBankView::OnCharHook, this);
    SetMinSize(FromDIP(wxSize(480, 320)));
    ShowSlots();
    SelectSlot(0);
    LikeItsParent(*this);
}

// The file is read before any window exists, so a failed read leaves nothing to clean up. The new
// frame is not the caller's to delete: it destroys itself in OnClose.
CBankView* CBankView::Open(wxWindow* parent, const wxString& path, wxString& error) {
    CBankDocument document;
    if (!document.Open(path, error))
        return nullptr;
    auto* view = new CBankView(parent, document);
    view->Show();
    return view;
}

CBankView* CBankView::OpenCopy(wxWindow* parent, const wxString& path, const wxString& name,
                               wxString& error) {
    CBankDocument document;
    if (!document.Open(path, error))
        return nullptr;
    // From here on the window counts on the document having no path: that disables Save, puts the
    // given name in the title and sends the question on closing through Save As.
    document.Assign(document.GetSlots());
    auto* view = new CBankView(parent, document, name);
    view->Show();
    return view;
}

// The part of each label after the tab is its keyboard shortcut. Items that depend on the
// selection, the undo state or a source are switched on and off in UpdateCommands, not here.
void CBankView::BuildMenus() {
    auto* file = new wxMenu;
    file->Append(ID_COMPARE_FILE, "Compare With &File...\tCtrl+K",
                 "Show another bank file beside this one, slot by slot");
    file->Append(ID_COMPARE_HISTORY, "Compare With &History Entry...\tCtrl+Shift+K",
                 "Show a bank kept in the bank history beside this one");
    file->Append(ID_COMPARE_DRUM, "Compare With &Drum Bank...",
                 "Read a bank of the connected drum and show it beside this one");
    file->AppendSeparator();
    file->Append(wxID_SAVE, "&Save\tCtrl+S", "Save the bank file");
    file->Append(wxID_SAVEAS, "Save &As...\tCtrl+Shift+S", "Save the bank under another name");
    file->AppendSeparator();
    file->Append(wxID_CLOSE, "&Close\tCtrl+W", "Close this window");
    auto* edit = new wxMenu;
    edit->Append(wxID_UNDO, "&Undo\tCtrl+Z");
    edit->Append(wxID_REDO, "&Redo\tCtrl+Y");
    edit->AppendSeparator();
    edit->Append(ID_MOVE_UP, "Move U&p\tAlt+Up", "Swap the program with the slot above");
    edit->Append(ID_MOVE_DOWN, "Move &Down\tAlt+Down", "Swap the program with the slot below");
    edit->Append(ID_COPY_OTHER, "Copy From &Other Bank\tCtrl+D",
                 "Put the other bank's program of this slot into it");
    edit->Append(ID_CLEAR_SLOT, "C&lear Slot\tDel", "Empty the slot");
    auto* bar = new wxMenuBar;
    bar->Append(file, "&File");
    bar->Append(edit, "&Edit");
    SetMenuBar(bar);

    Bind(wxEVT_MENU, &CBankView::OnCompare, this, ID_COMPARE_FILE);
    Bind(wxEVT_MENU, &CBankView::OnCompareHistory, this, ID_COMPARE_HISTORY);
    Bind(wxEVT_MENU, &CBankView::OnCompareDrum, this, ID_COMPARE_DRUM);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { Save(); }, wxID_SAVE);
    Bind(wxEVT_MENU, &CBankView::OnSaveAs, this, wxID_SAVEAS);
    // Close raises the close event, so this command gets the same question about unsaved changes
    // as the window's own close button.
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { Close(); }, wxID_CLOSE);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { Undo(); }, wxID_UNDO);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { Redo(); }, wxID_REDO);
    // The target is a slot index, not a row, so Move Up goes to the previous slot even when the
    // list is sorted by size. With slot 0 selected the target is -1, which MoveSelected refuses.
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { MoveSelected(GetSelectedSlot() - 1); }, ID_MOVE_UP);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { MoveSelected(GetSelectedSlot() + 1); }, ID_MOVE_DOWN);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { CopyFromOther(); }, ID_COPY_OTHER);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { ClearSelected(); }, ID_CLEAR_SLOT);
}

// Text of one cell. The last two columns stay empty until there is a second bank, and the state
// column reads the comparison that ShowSlots computes before it fills the rows.
wxString CBankView::RowText(int32_t slot, int column) const {
    const CBankSlots::Slot& program = document.GetSlots().At(slot);
    switch (column) {
    case kSlot:
        return wxString::Format("%d", Pexa::Bank::ShownSlotNumber(slot));
    case kSize:
        return program ? wxString::Format("%zu", program->data.size()) : wxString("empty");
    case kAttribute:
        return program ? wxString::Format("0x%02X", static_cast<unsigned>(program->attribute))
                       : wxString();
    case kFingerprint:
        return program ? wxString(program->Fingerprint()) : wxString();
    case kNote:
        return program && program->Oversized() ? wxString("too large to send") : wxString();
    case kOther:
        return other ? ProgramText(other->At(slot)) : wxString();
    case kState:
        return other ? wxString(GetSlotStateName(comparison.states[slot])) : wxString();
    }
    return wxString();
}

void CBankView::ShowSlots() {
    // Taken before the rows are deleted, since the selection goes with them. It is held as a slot
    // index, so it finds its program's row again when the sort order has changed.
    const int32_t selected = GetSelectedSlot();
    // Computed again on each redraw, because an edit to the document can change the state of a
    // slot while the other bank stays the same.
    if (other)
        comparison = CompareBankSlots(document.GetSlots(), *other);
    std::vector<int32_t> order;
    for (int32_t slot = 0; slot < CBankSlots::kSlots; ++slot)
        order.push_back(slot);
    // Sizes and attributes compare as numbers, so 90 comes before 1000. An empty slot gets -1 and
    // therefore sorts before even a program of size 0.
    const auto key = [this](int32_t slot) {
        const CBankSlots::Slot& program = document.GetSlots().At(slot);
        switch (sortColumn) {
        case kSize:
            return SortKey{program ? static_cast<long>(program->data.size()) : -1, wxString()};
        case kAttribute:
            return SortKey{program ? static_cast<long>(program->attribute) : -1, wxString()};
        case kSlot:
            return SortKey{slot, wxString()};
        default:
            return SortKey{0, RowText(slot, sortColumn)};
        }
    };
    // A stable sort over slots in ascending order keeps ties in slot order in both directions,
    // since turning round swaps the operands instead of reversing the result. With sizes 300,
    // empty, 300 in slots 0, 1, 2 the order is 1, 0, 2 upwards and 0, 2, 1 downwards.
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        return sortDown ? key(b) < key(a) : key(a) < key(b);
    });
    // Freezing holds back repainting while the rows are replaced, which avoids flicker. Each
    // Freeze needs its Thaw, so no return may come between them.
    list->Freeze();
    list->DeleteAllItems();
    for (size_t row = 0; row < order.size(); ++row) {
        const int32_t slot = order[row];
        list->InsertItem(static_cast<long>(row), RowText(slot, kSlot));
        // The link from row back to slot: selection, dragging and the edits all read it.
        list->SetItemData(static_cast<long>(row), slot);
        for (int column = 1; column < kColumns; ++column)
            list->SetItem(static_cast<long>(row), column, RowText(slot, column));
    }
    list->Thaw();
    if (selected >= 0)
        SelectSlot(selected);

    const CBankSlots& slots = document.GetSlots();
    wxString text = wxString::Format("%d programs", slots.Count());
    if (slots.Count() > 0)
        text += ", fingerprint " + wxString(slots.Fingerprint());
    int oversized = 0;
    // Adds 1 for each filled slot that is too large; an empty slot adds 0 and is not dereferenced.
    for (int32_t slot = 0; slot < CBankSlots::kSlots; ++slot)
        oversized += slots.At(slot) && slots.At(slot)->Oversized();
    if (oversized > 0)
        text += wxString::Format(", %d too large to send", oversized);
    if (other)
        text += "\nCompared with " + otherLabel + ": " + ComparisonSummary(comparison);
    // Staleness is set only while the compared bank came from the drum, so the bank number shown
    // here is a real one.
    if (otherStale)
        text += wxString::Format("\nOut of date: a job has written to Bank %d since it was read. "
                                 "File > Compare With Drum Bank... reads it again.",
                                 Pexa::Bank::ShownBankNumber(comparedDrumBank));
    summary->SetLabel(text);
    summary->GetParent()->Layout();

    const wxString name =
        document.GetPath().empty() ? copyName : wxFileName(document.GetPath()).GetFullName();
    SetTitle((document.IsModified() ? "*" : "") + name + " - Bank");
    // Needed even when the selection is unchanged, because an edit can alter what can be undone,
    // redone or cleared.
    UpdateCommands();
}

// Brings the menu in line with the document, the selection and the sources. It has to run whenever
// one of these changes. GetSelectedSlot gives -1 without a selection, which fails each of the slot
// conditions below.
void CBankView::UpdateCommands() {
    wxMenuBar* bar = GetMenuBar();
    if (!bar)
        return;
    const int32_t slot = GetSelectedSlot();
    bar->Enable(wxID_UNDO, document.CanUndo());
    bar->Enable(wxID_REDO, document.CanRedo());
    bar->Enable(ID_MOVE_UP, slot > 0);
    // The last slot has nothing below it: with 50 slots, 48 may still move down and 49 may not.
    bar->Enable(ID_MOVE_DOWN, slot >= 0 && slot + 1 < CBankSlots::kSlots);
    bar->Enable(ID_COPY_OTHER, slot >= 0 && other.has_value());
    bar->Enable(ID_CLEAR_SLOT, slot >= 0 && document.GetSlots().At(slot).has_value());
    bar->Enable(wxID_SAVE, !document.GetPath().empty());
    bar->Enable(ID_COMPARE_HISTORY, history != nullptr);
    bar->Enable(ID_COMPARE_DRUM, drumSource != nullptr);
}

// Searches for the row by its item data, as sorting separates rows from slots. The list allows one
// selection, so the previous row loses its own; a slot that is not listed leaves everything as it
// was.
void CBankView::SelectSlot(int32_t slot) {
    for (long row = 0; row < list->GetItemCount(); ++row) {
        if (static_cast<int32_t>(list->GetItemData(row)) != slot)
            continue;
        list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        list->EnsureVisible(row);
        return;
    }
}

int32_t CBankView::GetSelectedSlot() const {
    const long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    return row < 0 ? -1 : static_cast<int32_t>(list->GetItemData(row));
}

// The direction is settled against the old sort column, so that column must be replaced
// afterwards. A different column starts ascending.
void CBankView::SortBy(int column) {
    if (column == sortColumn)
        sortDown = !sortDown;
    else
        sortDown = false;
    sortColumn = column;
    ShowSlots();
}

bool CBankView::CompareWithFile(const wxString& path, wxString& error) {
    // Read into a local bank first, so a failed read leaves the present comparison untouched.
    CBankSlots slots;
    if (!ReadBankSlots(path, slots, error))
        return false;
    CompareWith(slots, wxFileName(path).GetFullName());
    return true;
}

// The pointer is kept and used whenever the command runs, so the history must outlive this window
// or be reset to null first.
void CBankView::SetHistory(File::CBankHistory* bankHistory) {
    history = bankHistory;
    UpdateCommands();
}

bool CBankView::CompareWithHistoryEntry(long id, wxString& error) {
    File::HistoryEntry entry;
    // Without a history the result is kNotFound, which takes the error path; past that check the
    // history pointer is known to be set.
    const File::HistoryResult found =
        history ? history->Find(id, entry) : File::HistoryResult::kNotFound;
    if (found != File::HistoryResult::kOk) {
        error = wxString::Format("History entry %ld: %s", id, File::GetHistoryResultName(found));
        return false;
    }
    CBankSlots slots;
    if (!ReadBankSlots(history->PathOf(entry), slots, error))
        return false;
    CompareWith(slots, wxString::Format("history entry %ld (Bank %d, %s, %s)", id,
                                        Pexa::Bank::ShownBankNumber(entry.bank),
                                        File::GetHistoryKindName(entry.kind),
                                        entry.time.Format("%Y-%m-%d %H:%M:%S")));
    return true;
}

// Kept for later commands like the history pointer, with the same demand on its lifetime. The menu
// follows at once.
void CBankView::SetDrumSource(IDrumBankSource* source) {
    drumSource = source;
    UpdateCommands();
}

DrumReadResult CBankView::CompareWithDrumBank(int32_t bank, wxString& error) {
    if (!drumSource) {
        error = "No drum to read from";
        return DrumReadResult::kUnavailable;
    }
    CBankSlots slots;
    const DrumReadResult result = drumSource->ReadDrumBank(this, bank, slots, error);
    if (result == DrumReadResult::kRead) {
        CompareWith(slots,
                    wxString::Format("Bank %d on the drum", Pexa::Bank::ShownBankNumber(bank)));
        // Must come after CompareWith, which resets this to -1. Set earlier it would be lost, and
        // a later job on this bank would not mark the comparison as out of date.
        comparedDrumBank = bank;
    }
    return result;
}

// The common end of all comparisons. It clears the drum bank and the stale mark left by the
// previous one, so the summary cannot carry an old warning over to a new bank.
void CBankView::CompareWith(const CBankSlots& slots, const wxString& label) {
    other = slots;
    otherLabel = label;
    comparedDrumBank = -1;
    otherStale = false;
    ShowSlots();
}

void CBankView::DrumBankWritten(int32_t bank) {
    // A comparison with a file or history entry holds -1 here and so matches no bank index. Once
    // marked, further jobs on the same bank do not rebuild the list again.
    if (other && comparedDrumBank == bank && !otherStale) {
        otherStale = true;
        ShowSlots();
    }
}

void CBankView::DrumBankWritten(wxWindow* parent, int32_t bank) {
    // Looks at direct children only, which is enough for views created with this window as their
    // parent; other children fail the cast and are passed over.
    for (wxWindow* child : parent->GetChildren()) {
        if (auto* view = dynamic_cast<CBankView*>(child))
            view->DrumBankWritten(bank);
    }
}

bool CBankView::IsComparisonStale() const {
    return otherStale;
}

// Moves the selected program to a slot index. The checks cover no selection and both ends of the
// bank before the document is asked, so callers may pass -1 or 50.
bool CBankView::MoveSelected(int32_t to) {
    const int32_t from = GetSelectedSlot();
    if (from < 0 || to < 0 || to >= CBankSlots::kSlots || !document.Move(from, to))
        return false;
    ShowSlots();
    // ShowSlots has just selected the old slot again; this moves the selection along with the
    // program, so that repeated Alt+Down carries the same program on.
    SelectSlot(to);
    return true;
}

bool CBankView::CopyFromOther() {
    const int32_t slot = GetSelectedSlot();
    // The other bank's slot is passed on as it is, so an empty one is put as empty too.
    if (slot < 0 || !other || !document.Put(slot, other->At(slot)))
        return false;
    ShowSlots();
    return true;
}

bool CBankView::ClearSelected() {
    const int32_t slot = GetSelectedSlot();
    if (slot < 0 || !document.Clear(slot))
        return false;
    ShowSlots();
    return true;
}

// The list is redrawn whatever the document did. The selection stays on its slot index and does
// not follow a program that the undo moves elsewhere.
void CBankView::Undo() {
    document.Undo();
    ShowSlots();
}

void CBankView::Redo() {
    document.Redo();
    ShowSlots();
}

bool CBankView::Save() {
    wxString error;
    if (!document.Save(error)) {
        ShowError(error);
        return false;
    }
    // Nothing in the slots changed, but the title's asterisk and the menu depend on the document's
    // modified state.
    ShowSlots();
    return true;
}

bool CBankView::SaveAs(const wxString& path) {
    wxString error;
    if (!document.Save(error, path)) {
        ShowError(error);
        return false;
    }
    // The title and the Save command depend on the document's path, so they are refreshed after a
    // save under another name.
    ShowSlots();
    return true;
}

void CBankView::ShowError(const wxString& text) {
    wxMessageBox(text, "Bank", wxOK | wxICON_ERROR, this);
}

void CBankView::OnCharHook(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const bool up = key == WXK_UP || key == WXK_NUMPAD_UP;
    const bool down = key == WXK_DOWN || key == WXK_NUMPAD_DOWN;
    // Only Alt by itself counts: Alt+Shift+Up, or an arrow without Alt, is passed on for normal
    // handling. A matching key is not skipped, so the menu shortcut does not move the program a
    // second time.
    if (event.GetModifiers() != wxMOD_ALT || (!up && !down)) {
        event.Skip();
        return;
    }
    const int32_t slot = GetSelectedSlot();
    if (slot >= 0)
        MoveSelected(up ? slot - 1 : slot + 1);
}

void CBankView::OnColumnClick(wxListEvent& event) {
    SortBy(event.GetColumn());
}

// Starts a drag of one program. Its row is selected because MoveSelected takes its source from the
// selection. The two handlers are bound for this drag only, and capturing the mouse makes the
// release arrive even outside the list.
void CBankView::OnBeginDrag(wxListEvent& event) {
    dragged = static_cast<int32_t>(list->GetItemData(event.GetIndex()));
    SelectSlot(dragged);
    list->Bind(wxEVT_LEFT_UP, &CBankView::OnDragEnd, this);
    list->Bind(wxEVT_MOUSE_CAPTURE_LOST, &CBankView::OnCaptureLost, this);
    list->CaptureMouse();
}

void CBankView::OnDragEnd(wxMouseEvent& event) {
    // Both handlers go first, so an ordinary click afterwards is not taken for the end of a drag.
    list->Unbind(wxEVT_LEFT_UP, &CBankView::OnDragEnd, this);
    list->Unbind(wxEVT_MOUSE_CAPTURE_LOST, &CBankView::OnCaptureLost, this);
    if (list->HasCapture())
        list->ReleaseMouse();
    // The mouse is captured by the list as a whole: the row is found by the
    // rectangles the list gives in its own coordinates, whatever its headings take.
    long row = -1;
    const long first = std::max(0L, list->GetTopItem());
    // One more than the full rows on a page, to include a row that is partly visible at the
    // bottom. With row 10 on top and 20 per page, rows 10 to 30 are tried, never beyond the last
    // item.
    const long last = std::min<long>(list->GetItemCount(), first + list->GetCountPerPage() + 1);
    for (long candidate = first; candidate < last && row < 0; ++candidate) {
        wxRect rect;
        if (list->GetItemRect(candidate, rect) && rect.Contains(event.GetPosition()))
            row = candidate;
    }
    // Releasing outside every row leaves the row at -1 and the drag ends without a change.
    const bool dropped = row >= 0 && dragged >= 0;
    dragged = -1;
    // The target is the slot shown in the row under the mouse, not the row's position, so dropping
    // works in any sort order.
    if (dropped)
        MoveSelected(static_cast<int32_t>(list->GetItemData(row)));
}

// The system has already taken the capture away, so there is nothing to release: the drag is
// dropped and the document stays as it is.
void CBankView::OnCaptureLost(wxMouseCaptureLostEvent&) {
    list->Unbind(wxEVT_LEFT_UP, &CBankView::OnDragEnd, this);
    list->Unbind(wxEVT_MOUSE_CAPTURE_LOST, &CBankView::OnCaptureLost, this);
    dragged = -1;
}

void CBankView::OnCompare(wxCommandEvent&) {
    wxFileDialog dialog(this, "Compare with bank file", wxFileName(document.GetPath()).GetPath(),
                        wxString(), Pexa::Bank::BankFileWildcard(),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    LikeItsParent(dialog);
    if (dialog.ShowModal() != wxID_OK)
        return;
    wxString error;
    if (!CompareWithFile(dialog.GetPath(), error))
        ShowError(error);
}

void CBankView::OnCompareHistory(wxCommandEvent&) {
    if (!history)
        return;
    // The history's own window chooses the entry; its Open answers with it.
    CDialogBankHistory dialog(*history, false);
    if (dialog.ShowModal() != CDialogBankHistory::kOpen)
        return;
    wxString error;
    if (!CompareWithHistoryEntry(dialog.GetChosenId(), error))
        ShowError(error);
}

void CBankView::OnCompareDrum(wxCommandEvent&) {
    if (!drumSource)
        return;
    // Said before the bank is asked for: the answer could not be used.
    const wxString why = drumSource->WhyNoDrumBank();
    if (!why.empty()) {
        wxMessageBox(why, kCompareDrum, wxOK | wxICON_INFORMATION, this);
        return;
    }
    // The bank this window compared with last, else the one the last job worked on.
    CDialogDrumBank ask(this, drumBank >= 0 ? drumBank : drumSource->GetLastJobBank());
    LikeItsParent(ask);
    if (ask.ShowModal() != wxID_OK || ask.GetBank() < 0)
        return;
    // Kept before the read starts, so the next dialog offers this bank again even when the read is
    // cancelled or fails.
    drumBank = ask.GetBank();
    wxString error;
    switch (CompareWithDrumBank(drumBank, error)) {
    case DrumReadResult::kRead:
        return;
    case DrumReadResult::kCancelled:
        wxMessageBox(wxString::Format("Reading Bank %d from the drum was cancelled: "
                                      "nothing in this window changed.",
                                      drumBank + 1),
                     kCompareDrum, wxOK | wxICON_INFORMATION, this);
        return;
    case DrumReadResult::kUnavailable:
    case DrumReadResult::kFailed:
        wxMessageBox(error, kCompareDrum, wxOK | wxICON_ERROR, this);
        return;
    }
}

void CBankView::OnSaveAs(wxCommandEvent&) {
    SaveAsAsked();
}

// Returns true only after a completed save. OnClose relies on this: a cancelled file dialog must
// count as not saved, or the window would close and lose the changes.
bool CBankView::SaveAsAsked() {
    const wxString shown =
        document.GetPath().empty() ? copyName : wxFileName(document.GetPath()).GetFullName();
    wxFileDialog dialog(this, "Save bank file", wxFileName(document.GetPath()).GetPath(), shown,
                        Pexa::Bank::BankFileWildcard(), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    LikeItsParent(dialog);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    wxFileName name(dialog.GetPath());
    if (!name.HasExt())
        name.SetExt(Pexa::Bank::kBankExtension);
    return SaveAs(name.GetFullPath());
}

void CBankView::OnClose(wxCloseEvent& event) {
    // When the close cannot be vetoed the question is left out, as an answer of Cancel could not
    // be honoured; the window then closes without saving.
    if (document.IsModified() && event.CanVeto()) {
        const wxString name =
            document.GetPath().empty() ? copyName : wxFileName(document.GetPath()).GetFullName();
        const int answer =
            wxMessageBox(wxString::Format("Save the changes to %s before closing?", name), "Bank",
                         wxYES_NO | wxCANCEL | wxICON_QUESTION, this);
        // Evaluated only for Yes: a document without a path has to ask for a name, any other is
        // written to its own file.
        const bool saved = answer == wxYES && (document.GetPath().empty() ? SaveAsAsked() : Save());
        // The window stays open on Cancel and when the save asked for did not happen. No leaves
        // saved false as well, but passes this check and closes.
        if (answer == wxCANCEL || (answer == wxYES && !saved)) {
            event.Veto();
            return;
        }
    }
    // Handling the close event replaces the default action, so the frame must be destroyed here;
    // the toolkit puts off the actual deletion until it is no longer handling events for it.
    Destroy();
}
