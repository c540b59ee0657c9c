/*
 * Lists the copies in the bank history and lets the user act on one of them. Fill reads the
 * entries and writes them to the list in the same order, so a row number is also an index into
 * `entries`; Selected relies on this. Each change of selection updates the buttons. Restore and
 * Open only store the id and end the dialog with their own result, leaving the work to the caller,
 * while Save As and Show Folder act at once and keep the dialog open.
 */
#include "dialogs/dialog_history.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "file/folder.h"
#include "manager/bank_slots.h"
#include "pexa/bank/bank_numbers.h"

namespace {

const char kCaption[] = "Bank History";

} // namespace

CDialogBankHistory::CDialogBankHistory(File::CBankHistory& bankHistory, bool restoreAllowed)
    : history(bankHistory), canRestore(restoreAllowed) {
    // Unhandled command events stop at this dialog instead of reaching the main window.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    SetEscapeId(XRCID("ID_BUTTON_CANCEL"));
    wxWindow* parent = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
    if (!wxXmlResource::Get()->LoadDialog(this, parent, "ID_DIALOG_BANK_HISTORY")) {
        wxLogError("Missing wxXmlResource::Get()->Load() in OnInit()?");
        return;
    }
    list = wxDynamicCast(FindWindow(XRCID("ID_LIST_HISTORY")), wxListCtrl);
    restoreButton = wxDynamicCast(FindWindow(XRCID("ID_BUTTON_RESTORE")), wxButton);
    saveButton = wxDynamicCast(FindWindow(XRCID("ID_BUTTON_SAVE_AS")), wxButton);
    openButton = wxDynamicCast(FindWindow(XRCID("ID_BUTTON_OPEN")), wxButton);
    folderLabel = wxDynamicCast(FindWindow(XRCID("ID_STATIC_HISTORY_FOLDER")), wxStaticText);
    if (list) {
        list->AppendColumn("Time", wxLIST_FORMAT_LEFT, 170);
        list->AppendColumn("Bank", wxLIST_FORMAT_LEFT, 80);
        list->AppendColumn("Kind", wxLIST_FORMAT_LEFT, 130);
        list->AppendColumn("Programs", wxLIST_FORMAT_RIGHT, 90);
        list->AppendColumn("ID", wxLIST_FORMAT_RIGHT, 60);
        list->AppendColumn("Drum", wxLIST_FORMAT_LEFT, 200);
        // Two copies with the same content have the same fingerprint.
        list->AppendColumn("Fingerprint", wxLIST_FORMAT_LEFT, 100);
        list->Bind(wxEVT_LIST_ITEM_SELECTED, &CDialogBankHistory::OnSelection, this);
        list->Bind(wxEVT_LIST_ITEM_DESELECTED, &CDialogBankHistory::OnSelection, this);
    }
    if (folderLabel)
        folderLabel->SetLabel("Folder: " + history.GetFolder());
    Bind(wxEVT_BUTTON, &CDialogBankHistory::OnRestore, this, XRCID("ID_BUTTON_RESTORE"));
    Bind(wxEVT_BUTTON, &CDialogBankHistory::OnOpen, this, XRCID("ID_BUTTON_OPEN"));
    Bind(wxEVT_BUTTON, &CDialogBankHistory::OnSaveAs, this, XRCID("ID_BUTTON_SAVE_AS"));
    Bind(wxEVT_BUTTON, &CDialogBankHistory::OnShowFolder, this, XRCID("ID_BUTTON_SHOW_FOLDER"));
    Bind(wxEVT_BUTTON, &CDialogBankHistory::OnClose, this, XRCID("ID_BUTTON_CANCEL"));
    // Needs the columns and control pointers set above, since it writes rows and sets the buttons'
    // state.
    Fill();
    if (wxSizer* sizer = GetSizer())
        sizer->SetSizeHints(this);
    Centre(wxBOTH);
}

void CDialogBankHistory::Fill() {
    const File::HistoryResult result = history.List(entries);
    // A failure is logged only when it left nothing to show; entries that were listed in spite of
    // it still fill the rows.
    if (result != File::HistoryResult::kOk && entries.empty())
        wxLogDebug("Bank history: %s", File::GetHistoryResultName(result));
    if (!list)
        return;
    list->DeleteAllItems();
    for (size_t i = 0; i < entries.size(); ++i) {
        const File::HistoryEntry& entry = entries[i];
        const long row =
            list->InsertItem(static_cast<long>(i), entry.time.Format("%Y-%m-%d %H:%M:%S"));
        list->SetItem(row, 1, wxString::Format("Bank %d", Pexa::Bank::ShownBankNumber(entry.bank)));
        list->SetItem(row, 2, File::GetHistoryKindName(entry.kind));
        // A copy that cannot be read is listed, so that its id does not seem gone.
        list->SetItem(row, 3,
                      entry.damaged ? wxString("damaged") : wxString::Format("%d", entry.programs));
        list->SetItem(row, 4, wxString::Format("%ld", entry.id));
        list->SetItem(row, 5, File::HistoryDrumText(entry));
        // The file of each undamaged copy is read here, so filling takes longer as the history
        // grows. A failed read leaves the fingerprint cell blank, and slots with a count of 0 show
        // "empty".
        CBankSlots slots;
        wxString unreadable;
        if (!entry.damaged && ReadBankSlots(history.PathOf(entry), slots, unreadable))
            list->SetItem(row, 6, slots.Count() > 0 ? wxString(slots.Fingerprint()) : "empty");
    }
    // Starts with the first row chosen, so the buttons have an entry to act on.
    if (!entries.empty())
        Select(0);
    UpdateButtons();
}

void CDialogBankHistory::Select(long row) {
    // A row outside the list changes nothing. The mask names both states, so the row gets
    // selection and focus together.
    if (list && row >= 0 && row < list->GetItemCount())
        list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    UpdateButtons();
}

// The pointer goes into `entries`, so it holds only until Fill refills the vector.
const File::HistoryEntry* CDialogBankHistory::Selected() const {
    if (!list)
        return nullptr;
    // Searching from -1 starts before row 0; the result is -1 when nothing is selected.
    const long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0 || row >= static_cast<long>(entries.size()))
        return nullptr;
    return &entries[static_cast<size_t>(row)];
}

void CDialogBankHistory::UpdateButtons() {
    const File::HistoryEntry* entry = Selected();
    const bool chosen = entry != nullptr;
    if (restoreButton)
        restoreButton->Enable(chosen && canRestore && !entry->damaged);
    // A damaged copy can still be saved elsewhere, but neither restored nor opened.
    if (saveButton)
        saveButton->Enable(chosen);
    if (openButton)
        openButton->Enable(chosen && !entry->damaged);
}

void CDialogBankHistory::OnSelection(wxListEvent&) {
    UpdateButtons();
}

void CDialogBankHistory::OnRestore(wxCommandEvent&) {
    // Repeats the conditions that enable the button, so kRestore is returned only when restoring
    // is allowed and with the id of an undamaged entry.
    const File::HistoryEntry* entry = Selected();
    if (!entry || !canRestore || entry->damaged)
        return;
    chosenId = entry->id;
    EndModal(kRestore);
}

void CDialogBankHistory::OnOpen(wxCommandEvent&) {
    const File::HistoryEntry* entry = Selected();
    if (!entry || entry->damaged)
        return;
    chosenId = entry->id;
    EndModal(kOpen);
}

void CDialogBankHistory::OnSaveAs(wxCommandEvent&) {
    const File::HistoryEntry* entry = Selected();
    if (!entry)
        return;
    const wxString source = history.PathOf(*entry);
    wxFileDialog dialog(this, "Save bank as...", wxString(), entry->file,
                        wxString::Format("Bevra Program Bank (*.%s)|*.%s",
                                         Pexa::Bank::kBankExtension, Pexa::Bank::kBankExtension),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // Overwrites without asking, because wxFD_OVERWRITE_PROMPT has already put the question.
    if (!wxCopyFile(source, dialog.GetPath(), true)) {
        wxMessageDialog box(this, "Unable to save the bank as " + dialog.GetPath(), kCaption,
                            wxOK | wxICON_ERROR);
        box.ShowModal();
    }
}

void CDialogBankHistory::OnShowFolder(wxCommandEvent&) {
    // Comes first so that the launch has a folder to open even if none existed.
    File::MakeFolder(history.GetFolder());
    wxLaunchDefaultApplication(history.GetFolder());
}

void CDialogBankHistory::OnClose(wxCommandEvent&) {
    EndModal(kClosed);
}
