/*
 * Set keeps the whole text and puts a possibly shortened copy in the label, so EndJob judges the
 * whole text and not what the label shows. The messages of a job's boxes gather in one string
 * until BeginJob empties it, and EndJob looks its result up there.
 */
#include "app/status_line.h"

#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/weakref.h>
#include <wx/window.h>

CStatusLine::CStatusLine(wxStaticText* line_) : line(line_) {
}

bool CStatusLine::Fits(const wxString& text) const {
    if (!line)
        return true;
    const int width = line->GetSize().GetWidth();
    wxClientDC dc(line);
    dc.SetFont(line->GetFont());
    // A width of zero or less counts as fitting, so the text is then set uncut.
    return width <= 0 || dc.GetTextExtent(text).GetWidth() <= width;
}

void CStatusLine::Set(const wxString& text) {
    whole = text;
    if (!line)
        return;
    const bool fits = Fits(text);
    wxClientDC dc(line);
    dc.SetFont(line->GetFont());
    line->SetLabel(fits ? text
                        : wxControl::Ellipsize(text, dc, wxELLIPSIZE_END,
                                               line->GetSize().GetWidth(), wxELLIPSIZE_FLAGS_NONE));
    line->SetToolTip(fits ? wxString() : text);
}

void CStatusLine::BeginJob() {
    boxes.clear();
}

void CStatusLine::ShownInBox(const wxString& message) {
    boxes += message + "\n";
}

bool CStatusLine::InBox(const wxString& text) const {
    // This is a substring search: a result that was part of a longer message counts as shown.
    return boxes.Contains(text);
}

void CStatusLine::EndJob(wxWindow& parent, const wxString& caption, bool completed) {
    if (Fits(whole) || InBox(whole))
        return;
    const wxString result = whole;
    wxWeakRef<wxWindow> over(&parent);
    // After the boxes the job still shows as it ends (a restore offer, warnings).
    parent.CallAfter([this, over, result, caption, completed] {
        // Checked again when the call runs: by then the window may be gone, Set may have replaced
        // the result, or another box may have shown it.
        if (!over || whole != result || InBox(result))
            return;
        ShownInBox(result);
        wxMessageDialog box(over.get(), result, caption,
                            wxOK | (completed ? wxICON_INFORMATION : wxICON_WARNING));
        box.ShowModal();
    });
}
