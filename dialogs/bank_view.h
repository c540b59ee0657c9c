#pragma once
// A bank file as a window: its 50 slots in a list (slot, size, attribute,
// fingerprint, whether it can be sent), compared with a second bank when asked,
// rearranged with Undo and Redo, and saved as a complete new bank file.
#include <cstdint>
#include <optional>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

#include "dialogs/drum_bank_source.h"
#include "file/bank_history.h"
#include "manager/bank_document.h"
#include "manager/bank_slots.h"

class CBankView : public wxFrame {
public:
    // The list's columns, in order.
    enum Column { kSlot, kSize, kAttribute, kFingerprint, kNote, kOther, kState, kColumns };

    // A window over `parent` showing `document`.
    CBankView(wxWindow* parent, const CBankDocument& document,
              const wxString& copyName = wxString());
    // Reads `path` and shows it in a new window; null with `error` set when the
    // file cannot be read.
    static CBankView* Open(wxWindow* parent, const wxString& path, wxString& error);
    // Shows the bank file `path` as a copy named `name`: Save As only, so that
    // the file itself (a history entry) is never written.
    static CBankView* OpenCopy(wxWindow* parent, const wxString& path, const wxString& name,
                               wxString& error);

    // Compares with the bank file `path`; false with `error` set.
    bool CompareWithFile(const wxString& path, wxString& error);
    // Where Compare With History Entry... chooses from; not owned. None: no such command.
    void SetHistory(File::CBankHistory* bankHistory);
    // Compares with the copy of history entry `id`; false with `error` set.
    bool CompareWithHistoryEntry(long id, wxString& error);
    // Where Compare With Drum Bank... reads the drum's banks; not owned. None: no
    // such command.
    void SetDrumSource(IDrumBankSource* source);
    // Compares with bank index `bank` of the drum, read through the drum source.
    // Anything but kRead leaves the view as it was; `error` says why on
    // kUnavailable and kFailed.
    DrumReadResult CompareWithDrumBank(int32_t bank, wxString& error);
    // Compares with `other`, named `label` in the summary.
    void CompareWith(const CBankSlots& other, const wxString& label);
    // A job has written to bank index `bank` of the drum: a compare with that bank
    // is out of date, and the summary says so.
    void DrumBankWritten(int32_t bank);
    // Tells every bank window over `parent`.
    static void DrumBankWritten(wxWindow* parent, int32_t bank);
    bool IsComparisonStale() const;

    // Sorts the rows by `column`; the same column again turns the order round.
    void SortBy(int column);
    // Selects the row of `slot` (0 to 49) and shows it.
    void SelectSlot(int32_t slot);
    // The slot of the selected row; -1 when none.
    int32_t GetSelectedSlot() const;

    // The edits, on the selected slot. False when nothing changed.
    bool MoveSelected(int32_t to);
    bool CopyFromOther();
    bool ClearSelected();
    void Undo();
    void Redo();
    // Save writes the file the window shows; Save As asks for a name first.
    bool Save();
    bool SaveAs(const wxString& path);

    wxListCtrl* GetList() const { return list; }
    wxString GetSummary() const { return summary->GetLabel(); }
    const CBankDocument& GetDocument() const { return document; }

private:
    void BuildMenus();
    void ShowSlots();
    wxString RowText(int32_t slot, int column) const;
    void OnCharHook(wxKeyEvent& event);
    void OnColumnClick(wxListEvent& event);
    void OnBeginDrag(wxListEvent& event);
    void OnDragEnd(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnCompare(wxCommandEvent& event);
    void OnCompareHistory(wxCommandEvent& event);
    void OnCompareDrum(wxCommandEvent& event);
    void OnSaveAs(wxCommandEvent& event);
    // Save As with the file dialog; false when cancelled or failed.
    bool SaveAsAsked();
    void UpdateCommands();
    void ShowError(const wxString& text);

    CBankDocument document;
    std::optional<CBankSlots> other;
    wxString otherLabel;
    wxString copyName; // the title of a copy, which has no file of its own
    BankComparison comparison;
    wxListCtrl* list = nullptr;
    wxStaticText* summary = nullptr;
    int sortColumn = kSlot;
    bool sortDown = false;
    int32_t dragged = -1;
    File::CBankHistory* history = nullptr;
    IDrumBankSource* drumSource = nullptr;
    // The drum bank compared last, offered first next time; -1 before one.
    int32_t drumBank = -1;
    // The drum bank the window compares with now (-1: another bank file), and
    // whether a job has written to it since it was read.
    int32_t comparedDrumBank = -1;
    bool otherStale = false;
};
