/*
 * Carries file names from a later start of the program to the running instance over the toolkit's
 * IPC. HandOver connects as a client and sends the names as one text. On the side that called
 * Listen, CServer accepts the connection and CConnection splits the text and queues the handler on
 * the application's event loop. Both sides must arrive at the same address, which the constructor
 * sets; without one, neither call goes further.
 */
#include "app/instance_channel.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/ipc.h>
#include <wx/log.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

#ifdef __WINDOWS__
#include <windows.h>
#else
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Client and server must agree on this word: a connection or an execute request under another
// topic is refused.
const char kTopic[] = "open";

// One file per line: no file name on either system holds a line break that a
// user could double-click.
wxString JoinFiles(const wxArrayString& files) {
    wxString text;
    for (const wxString& file : files)
        text << file << "\n";
    return text;
}

// Undoes JoinFiles: "/a\n/b\n" gives "/a" and "/b". wxTOKEN_STRTOK drops empty pieces, so the text
// of an empty list comes back as an empty list, not as one empty name.
wxArrayString SplitFiles(const wxString& text) {
    return wxStringTokenize(text, "\n", wxTOKEN_STRTOK);
}

using SharedHandler = std::shared_ptr<CInstanceChannel::FilesHandler>;

class CConnection : public wxConnection {
public:
    explicit CConnection(SharedHandler handler_) : handler(std::move(handler_)) {}

    bool OnExec(const wxString& topic, const wxString& data) override {
        if (topic != kTopic)
            return false;
        // The later start is waiting for this answer: the files are handled
        // once it has gone.
        const wxArrayString files = SplitFiles(data);
        // The queued call holds its own share of the handler, because this connection may be
        // deleted before the event loop gets to it.
        SharedHandler call = handler;
        wxTheApp->CallAfter([call, files] { (*call)(files); });
        return true;
    }

private:
    SharedHandler handler;
};

class CServer : public wxServer {
public:
    explicit CServer(CInstanceChannel::FilesHandler handler_)
        : handler(std::make_shared<CInstanceChannel::FilesHandler>(std::move(handler_))) {}

    // A null return refuses the connection. Accepted connections share the one handler, so it
    // outlives the server while a call is pending.
    wxConnectionBase* OnAcceptConnection(const wxString& topic) override {
        return topic == kTopic ? new CConnection(handler) : nullptr;
    }

private:
    SharedHandler handler;
};

#ifndef __WINDOWS__
// A socket file this user made; anything else at the address is never contacted.
bool IsOwnSocket(const wxString& path) {
    struct stat info {};
    return lstat(path.fn_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == geteuid();
}

// Only ENOENT counts as absent. Any other lstat failure, such as a denied search of the folder,
// reads as "something is there", so callers don't take the path for free.
bool Exists(const wxString& path) {
    struct stat info {};
    return lstat(path.fn_str(), &info) == 0 || errno != ENOENT;
}
#endif

} // namespace

const char* GetHandOverResultName(HandOverResult result) {
    switch (result) {
    case HandOverResult::kHanded:
        return "handed over";
    case HandOverResult::kNoInstance:
        return "no instance listens";
    case HandOverResult::kUntrusted:
        return "not this user's socket";
    case HandOverResult::kNoPlace:
        return "no private folder";
    }
    return "unknown";
}

CInstanceChannel::CInstanceChannel(const wxString& name) {
#ifdef __WINDOWS__
    address = name;
#else
    (void)name;
    const wxString folder = PrivateFolder();
    if (!folder.empty())
        address = folder + "/bevra-manager.socket";
#endif
}

// Defined here because the header only forward-declares wxServerBase, and unique_ptr needs the
// complete type to delete it.
CInstanceChannel::~CInstanceChannel() = default;

// On Unix no group or other permission bit may be set: mode 0700 passes, 0750 does not.
bool CInstanceChannel::IsPrivateFolder(const wxString& path) {
#ifdef __WINDOWS__
    return !path.empty();
#else
    struct stat info {};
    // lstat: a link could lead anywhere, also into someone else's folder.
    return !path.empty() && lstat(path.fn_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
#endif
}

wxString CInstanceChannel::PrivateFolder() {
    wxString runtime;
    if (wxGetEnv("XDG_RUNTIME_DIR", &runtime) && IsPrivateFolder(runtime))
        return runtime;
#ifdef __WINDOWS__
    return wxString();
#else
    // The user id in the name keeps the folders of different users apart in the shared temporary
    // folder.
    const wxString own =
        wxFileName::GetTempDir() + wxString::Format("/bevra-manager-%lu", (unsigned long)geteuid());
    if (!Exists(own))
        mkdir(own.fn_str(), S_IRWXU);
    // Checked even right after mkdir, whose result is ignored: this one test covers a failed
    // creation and a folder that was already there.
    return IsPrivateFolder(own) ? own : wxString();
#endif
}

HandOverResult CInstanceChannel::HandOver(const wxArrayString& files) {
    if (address.empty())
        return HandOverResult::kNoPlace;
#ifdef __WINDOWS__
    // The running instance may then come to the front.
    AllowSetForegroundWindow(ASFW_ANY);
#else
    if (!Exists(address))
        return HandOverResult::kNoInstance;
    if (!IsOwnSocket(address))
        return HandOverResult::kUntrusted;
#endif
    wxLogNull quiet; // a socket nobody listens on is an expected answer
    wxClient client;
    std::unique_ptr<wxConnectionBase> connection(
        client.MakeConnection("localhost", address, kTopic));
    if (!connection)
        return HandOverResult::kNoInstance;
    // An empty list still sends a request, which asks the instance to come forward. A failed
    // Execute gives the same result as no connection.
    const bool taken = connection->Execute(JoinFiles(files));
    connection->Disconnect();
    return taken ? HandOverResult::kHanded : HandOverResult::kNoInstance;
}

bool CInstanceChannel::Listen(FilesHandler handler) {
    if (address.empty())
        return false;
    auto listening = std::make_unique<CServer>(std::move(handler));
    wxLogNull quiet; // the caller decides what a failure means
    if (!listening->Create(address))
        return false;
    // Stored only once Create has succeeded; on failure the new server is dropped and `server`
    // stays as it was.
    server = std::move(listening);
    return true;
}
