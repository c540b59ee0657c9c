#pragma once
// The main window's status line: one line of fixed width in a window that cannot
// grow. A text too long for it is shortened there, never mid-word, with the whole
// text as its tip; a job's result that does not fit is shown whole in a message
// box as well, unless a box of the job has shown it already.
#include <wx/string.h>

class wxStaticText;
class wxWindow;

class CStatusLine {
public:
    // `line` may be null: then nothing is shown.
    explicit CStatusLine(wxStaticText* line);

    void Set(const wxString& text);
    // Whether `text` fits the line unshortened.
    bool Fits(const wxString& text) const;

    // A new job begins: what the boxes of the last one said counts no more.
    void BeginJob();
    // A message box over the window is about to show `message`.
    void ShownInBox(const wxString& message);
    // The job's result stands in the line: when it is cut off and no box of the
    // job has shown it, a box over `parent` titled `caption` shows it once the
    // job's own boxes have had their turn.
    void EndJob(wxWindow& parent, const wxString& caption, bool completed);

private:
    // Whether a box of this job has shown `text`.
    bool InBox(const wxString& text) const;

    wxStaticText* line;
    wxString whole;
    wxString boxes;
};
