#include "harl/app/application.h"

#include <wx/file.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/sstream.h>
#include <wx/xrc/xmlres.h>

#include "harl/app/settings_store.h"

namespace Harl {

namespace {

// Counts what the settings parser complains about, instead of letting the
// toolkit show it in a box of its own at some later moment.
class CParseLog : public wxLog {
public:
    int complaints = 0;

protected:
    void DoLogRecord(wxLogLevel level, const wxString&, const wxLogRecordInfo&) override {
        if (level <= wxLOG_Warning)
            ++complaints;
    }
};

} // namespace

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
#ifndef __WINDOWS__
    const wxFileName file(GetSettingsFile());
    if (!file.DirExists())
        wxFileName::Mkdir(file.GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
#endif
    settings = OpenSettings();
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

std::unique_ptr<wxConfigBase> CApplication::OpenSettings() {
    settingsProblem.clear();
#ifdef __WINDOWS__
    // The registry has no file to be unreadable or damaged.
    return OpenSettingsStore(GetAppName());
#else
    const wxString path = GetSettingsFile();
    const bool present = wxFileName::Exists(path);
    if (present && (!wxFileName::FileExists(path) || !wxFile::Access(path, wxFile::read))) {
        // A store with no file behind it: the choices of this run are kept in
        // memory, and a file that could not be read is never overwritten.
        settingsProblem = wxString::Format(
            "The settings file %s cannot be read.\n\n%s starts with default settings "
            "and leaves that file as it is; choices made now last until the program ends.",
            path, GetAppName());
        wxStringInputStream empty(wxEmptyString);
        return std::make_unique<wxFileConfig>(empty);
    }
    CParseLog parseLog;
    wxLog* previous = wxLog::SetActiveTarget(&parseLog);
    std::unique_ptr<wxConfigBase> store = OpenSettingsStore(GetAppName());
    wxLog::SetActiveTarget(previous);
    if (parseLog.complaints > 0) {
        settingsProblem = wxString::Format(
            "The settings file %s is damaged: %d %s in it could not be read.\n\n%s uses "
            "default values for what it could not read.",
            path, parseLog.complaints, parseLog.complaints == 1 ? "line" : "lines", GetAppName());
    }
    return store;
#endif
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
