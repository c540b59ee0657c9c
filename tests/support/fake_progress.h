#pragma once
// IProgress that records everything the engine and the bank jobs tell the window,
// in order, and answers Cancel when asked to.
#include <vector>
#include <wx/string.h>

#include "harl/ui/progress.h"

namespace EngineTest {

class CFakeProgress : public IProgress {
public:
    struct Message {
        wxString caption;
        wxString text;
        bool information;
    };

    void SetStatus(const wxString& text) override {
        statuses.push_back(text);
        log.push_back("status: " + text);
    }
    void ShowMessage(const wxString& caption, const wxString& message, bool information) override {
        messages.push_back(message);
        boxes.push_back({caption, message, information});
        log.push_back("message: " + message);
    }
    // Answers 1 once after Cancel, as the window does.
    ProgressAnswer SetProgress(float percent) override {
        percents.push_back(percent);
        log.push_back(wxString::Format("progress: %g", percent));
        const ProgressAnswer answer =
            cancelPending ? ProgressAnswer::kCancel : ProgressAnswer::kContinue;
        cancelPending = false;
        return answer;
    }
    void SetConnected(bool connected) override { connectedCalls.push_back(connected); }
    void BeginTransfer() override {
        ++transfers;
        ++begun;
        log.push_back("begin");
    }
    void EndTransfer() override {
        --transfers;
        ++ended;
        log.push_back("end");
    }

    // The user's Cancel: seen by the next SetProgress.
    void Cancel() { cancelPending = true; }

    wxString LastStatus() const { return statuses.empty() ? wxString() : statuses.back(); }

    std::vector<wxString> statuses;
    std::vector<wxString> messages;
    std::vector<Message> boxes;
    std::vector<float> percents;
    std::vector<bool> connectedCalls;
    std::vector<wxString> log; // every call above, in order
    int transfers = 0;         // BeginTransfer minus EndTransfer
    int begun = 0;
    int ended = 0;
    bool cancelPending = false;
};

} // namespace EngineTest
