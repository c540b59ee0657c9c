#pragma once
// IProgress that records what the engine tells the window.
#include <vector>
#include <wx/string.h>

#include "harl/ui/progress.h"

namespace EngineTest {

class CFakeProgress : public IProgress {
public:
    void SetStatus(const wxString& text) override { statuses.push_back(text); }
    void ShowMessage(const wxString&, const wxString& message, bool) override {
        messages.push_back(message);
    }
    int SetProgress(float) override { return 0; }
    void SetConnected(bool connected) override { connectedCalls.push_back(connected); }
    void BeginTransfer() override { ++transfers; }
    void EndTransfer() override { --transfers; }

    wxString LastStatus() const { return statuses.empty() ? wxString() : statuses.back(); }

    std::vector<wxString> statuses;
    std::vector<wxString> messages;
    std::vector<bool> connectedCalls;
    int transfers = 0;
};

} // namespace EngineTest
