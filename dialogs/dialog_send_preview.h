#pragma once
// The question before a Send or a restore writes anything: what it will change
// on the drum, slot by slot, with Send (Restore) and Cancel and "Don't show this
// again".
#include <cstdint>
#include <wx/checkbox.h>
#include <wx/dialog.h>

#include "harl/ui/send_preview.h"

class CDialogSendPreview : public wxDialog {
public:
    // `text` is the preview (SendPreviewText, RestorePreviewText) for bank index
    // `bank`. Titled "Send Bank to Bank N" with OK "Send", or "Restore Bank N"
    // with OK "Restore".
    CDialogSendPreview(wxWindow* parent, PreviewKind kind, int32_t bank, const wxString& text);

    wxCheckBox* GetDontShowAgain() const { return dontShow; }

private:
    wxCheckBox* dontShow = nullptr;
};

// The window's preview: the dialog over `parent`, unless the setting says not to ask.
class CSendPreviewPrompt : public ISendPreview {
public:
    // The setting: whether to show the preview; true by default.
    static const char* const kShowKey; // "/Bank/ShowSendPreview"

    explicit CSendPreviewPrompt(wxWindow* parent_) : parent(parent_) {}
    bool ConfirmSend(PreviewKind kind, int32_t bank, const wxString& text) override;

private:
    wxWindow* parent; // not owned
};
