// The reference for start-up time: a wx program that shows one empty frame and
// nothing else.
#include <wx/frame.h>
#include <wx/wx.h>

class CHelloApp : public wxApp {
public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "wx hello");
        frame->Show();
        return true;
    }
};

wxIMPLEMENT_APP(CHelloApp);
