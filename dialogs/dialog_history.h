#pragma once
// File > Bank History...: the banks kept in the bank history, newest first, with
// Restore (the chosen copy back into its bank), Save As... and Show Folder. Built
// from the layout entry "ID_DIALOG_BANK_HISTORY"; made on the caller's stack.
#include <vector>
#include <wx/dialog.h>

#include "file/bank_history.h"

class wxButton;
class wxListCtrl;
class wxListEvent;
class wxStaticText;

class CDialogBankHistory : public wxDialog {
public:
    // ShowModal's answer when the user chose Restore; anything else means closed.
    static constexpr int kRestore = 0;
    static constexpr int kClosed = 1;
    // The user chose Open: the entry's bank in a window of its own.
    static constexpr int kOpen = 2;

    // `canRestore`: whether a bank job may start now (connected and idle).
    CDialogBankHistory(File::CBankHistory& history, bool canRestore);

    // The entry chosen for Restore or Open; 0 before.
    long GetChosenId() const { return chosenId; }
    const std::vector<File::HistoryEntry>& GetEntries() const { return entries; }
    // Selects row `row` as a click would (for the buttons that act on it).
    void Select(long row);

private:
    void Fill();
    void UpdateButtons();
    // The selected entry; null when none.
    const File::HistoryEntry* Selected() const;
    void OnSelection(wxListEvent& event);
    void OnRestore(wxCommandEvent& event);
    void OnOpen(wxCommandEvent& event);
    void OnSaveAs(wxCommandEvent& event);
    void OnShowFolder(wxCommandEvent& event);
    void OnClose(wxCommandEvent& event);

    File::CBankHistory& history;
    bool canRestore;
    std::vector<File::HistoryEntry> entries;
    long chosenId = 0;
    wxListCtrl* list = nullptr;
    wxButton* restoreButton = nullptr;
    wxButton* saveButton = nullptr;
    wxButton* openButton = nullptr;
    wxStaticText* folderLabel = nullptr;
};
