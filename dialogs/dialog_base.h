#pragma once
// What both bank dialogs share: the bank list, the chosen bank archive, the
// folder the file dialog starts in and the archive's file type.
#include <wx/string.h>

class wxButton;
class wxComboBox;
class wxDialog;

class CDialogBase {
public:
    virtual ~CDialogBase() = default;

    // The folder the file dialog starts in; also sets the bank archive type.
    void Setup(const wxString& startFolder);
    // The chosen archive's full path; empty for none.
    virtual void SetFile(const wxString& path);

    const wxString& GetFile() const { return file; }
    const wxString& GetDirectory() const { return directory; }
    // The bank list, whose selection is the bank index 0 to 7; null when the
    // layout did not provide it.
    wxComboBox* GetBankList() const { return bankList; }

protected:
    CDialogBase() = default;

    // Builds `dialog` from its layout entry, finds the controls, fills the
    // lists, sizes it to its sizer and centres it over the main window.
    // A missing layout entry is logged and leaves the controls null.
    void Build(wxDialog& dialog, const wxString& layoutName, const wxString& okButtonName);
    // Runs the save (`save`) or open file dialog; true when a file was chosen.
    bool ShowFileDialog(bool save, const wxString& message);
    // Asks before a save replaces the existing file `name`; true to replace it.
    static bool ConfirmReplace(const wxString& name);

    wxButton* okButton = nullptr;
    wxComboBox* bankList = nullptr;
    wxString directory;
    wxString file;
    wxString description;
    wxString extension;
};
