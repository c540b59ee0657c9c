#pragma once
// Receiver of a file dropped on the main window (a bank archive to send).
#include <wx/string.h>

class IEngine {
public:
    virtual ~IEngine() = default;

    virtual void OnFileDropped(const wxString& path) = 0;
};
