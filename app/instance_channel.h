#pragma once
// The line from a later start of the program to the instance that runs: the
// running one listens, a later start hands over its bank files (or none, to
// bring the window to the front) and ends. The toolkit's own IPC classes carry
// it: a Unix-domain socket in a folder only this user can use (Unix), DDE
// (Windows).
#include <functional>
#include <memory>
#include <wx/arrstr.h>
#include <wx/string.h>

class wxServerBase;

enum class HandOverResult {
    kHanded,     // the running instance took the files
    kNoInstance, // nobody listens (also a socket a crashed run left behind)
    kUntrusted,  // what is there is not this user's own: not contacted
    kNoPlace,    // no private folder for the socket
};
const char* GetHandOverResultName(HandOverResult result);

class CInstanceChannel {
public:
    // Receives the files a later start handed over (empty: just come forward).
    using FilesHandler = std::function<void(const wxArrayString& files)>;

    // `name` tells one user's instances from another's on the same desktop
    // (the DDE service name; on Unix the folder already belongs to the user).
    explicit CInstanceChannel(const wxString& name);
    ~CInstanceChannel();
    CInstanceChannel(const CInstanceChannel&) = delete;
    CInstanceChannel& operator=(const CInstanceChannel&) = delete;

    // The socket's path (Unix) or the service name (Windows); empty when the
    // user has no private folder for it.
    const wxString& GetAddress() const { return address; }

    // A later start: gives the files to the running instance.
    HandOverResult HandOver(const wxArrayString& files);
    // The running instance: listens until this object goes. A socket left at
    // the address is replaced. False when it cannot listen.
    bool Listen(FilesHandler handler);

    // The folder for the socket: $XDG_RUNTIME_DIR when it is the user's own and
    // closed to others, else a folder of ours below the temporary folder
    // (made when missing, with the same checks). Empty when neither passes.
    static wxString PrivateFolder();
    // Whether `path` is a folder owned by this user that nobody else may use.
    static bool IsPrivateFolder(const wxString& path);

private:
    wxString address;
    std::unique_ptr<wxServerBase> server;
};
