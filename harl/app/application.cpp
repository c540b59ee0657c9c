#include "harl/app/application.h"

#include <wx/image.h>
#include <wx/xrc/xmlres.h>

#include "harl/app/settings_store.h"

namespace Harl {

CApplication::CApplication(const wxString& name) : applicationName(name) {
}

CApplication::~CApplication() {
    // OnExit normally did this; also covers an object that never ran.
    if (settings && wxConfigBase::Get(false) == settings.get())
        wxConfigBase::Set(nullptr);
}

wxString CApplication::GetSettingsFile() const {
    return Harl::GetSettingsFile(GetAppName());
}

namespace {

template <typename Handler> void AddImageHandler(wxBitmapType type) {
    if (!wxImage::FindHandler(type))
        wxImage::AddHandler(new Handler);
}

} // namespace

bool CApplication::OnInit() {
    minFrameWidth = 100;
    minFrameHeight = 50;
    SetVendorName(kVendorName);
    SetAppName(applicationName);

    // A file store keeps its own copy of the file in memory, so a second object on
    // the same file would overwrite this one's keys (or the other way round) when
    // flushed. This store is therefore also the toolkit's global configuration
    // object, which is what the MIDI port settings use.
    // The store writes its file on exit but does not make the folder for it.
    settings = OpenSettingsStore(GetAppName(), true);
    delete wxConfigBase::Set(settings.get());

    AddImageHandler<wxXPMHandler>(wxBITMAP_TYPE_XPM);
    AddImageHandler<wxPNGHandler>(wxBITMAP_TYPE_PNG);
    AddImageHandler<wxJPEGHandler>(wxBITMAP_TYPE_JPEG);
    AddImageHandler<wxGIFHandler>(wxBITMAP_TYPE_GIF);
    // The layout object lives for the whole process; one set of handlers is enough.
    static bool layoutHandlersAdded = false;
    if (!layoutHandlersAdded) {
        wxXmlResource::Get()->InitAllHandlers();
        layoutHandlersAdded = true;
    }
    return true;
}

int CApplication::OnExit() {
    // Detach first: the toolkit's exit hook deletes the global object, and the
    // store must be deleted exactly once.
    if (wxConfigBase::Get(false) == settings.get())
        wxConfigBase::Set(nullptr);
    settings.reset();
    return wxApp::OnExit();
}

} // namespace Harl
