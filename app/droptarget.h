#pragma once
// Accepts exactly one dropped file and hands it to the window's engine sink.
#include <wx/dnd.h>

#include "harl/ui/engine_sink.h"

class CDropTarget : public wxFileDropTarget {
public:
    explicit CDropTarget(IEngine* engineSink) : sink(engineSink) {}

    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& filenames) override;

private:
    IEngine* sink; // not owned
};
