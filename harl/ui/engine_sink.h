#pragma once
// IEngine: the main window's file-drop sink; a file dropped on the window (a
// bank archive) becomes a Send Bank through it.
#include <wx/string.h>

class IEngine {
public:
    virtual ~IEngine() = default;

    // `path` was dropped on the window.
    virtual void OnFileDropped(const wxString& path) = 0;
};
