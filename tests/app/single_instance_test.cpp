// One instance per user: a later start hands its bank files to the instance
// that runs and ends; one that cannot reach it shows "Bevra Manager is already
// running." and creates no window. The line between them trusts only this
// user's own socket in a folder closed to others.
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>
#include <wx/config.h>
#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/process.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include "app/app.h"
#include "app/instance_channel.h"
#include "app_test_support.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/wait_for.h"

namespace {

using namespace std::chrono_literals;
using AppTest::ExpectMessageBox;
using AppTest::ScopedApp;

// A folder only this user may use, below the test's home folder.
wxString PrivateFolder(const wxString& name) {
    const wxString path = wxGetHomeDir() + "/" + name;
    // The folder is removed first because callers reuse names: one test asks for "place" once per
    // row, and the socket or plain file of the row before must be gone.
    wxFileName::Rmdir(path, wxPATH_RMDIR_RECURSIVE);
    wxFileName::Mkdir(path, 0700, wxPATH_MKDIR_FULL);
    // mkdir applies the umask to its mode, chmod does not, so this fixes the bits at exactly 0700.
    chmod(path.fn_str(), 0700);
    return path;
}

// A Unix-domain socket file at `path`: listening while the result lives, or
// left behind as a crashed run leaves it (`listen` false: closed at once).
struct CRawSocket {
    // `made` records whether bind, and listen where asked for, succeeded. A constructor cannot
    // return that, so callers assert on the field.
    CRawSocket(const wxString& path, bool listening) {
        fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address is zeroed and the copy stops one byte short, so sun_path stays
        // NUL-terminated. A longer path would be cut off.
        strncpy(address.sun_path, path.fn_str(), sizeof address.sun_path - 1);
        // bind fails on a name that already exists, so any earlier entry goes first.
        unlink(address.sun_path);
        made = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
               (!listening || listen(fd, 4) == 0);
        // Closing a bound Unix socket does not remove its file, which is just what a crashed run
        // leaves behind. The -1 keeps the destructor from closing the descriptor a second time.
        if (!listening) {
            close(fd);
            fd = -1;
        }
    }
    ~CRawSocket() {
        if (fd >= 0)
            close(fd);
    }
    // Whether anyone connected (never blocks).
    bool Contacted() const {
        // A listening socket becomes readable once a connection waits to be accepted. Nothing here
        // accepts, so a contact stays queued until this asks; the timeout of 0 makes poll return
        // at once.
        pollfd waiting{fd, POLLIN, 0};
        return poll(&waiting, 1, 0) > 0;
    }
    int fd = -1;
    bool made = false;
};

// The real program started with `arguments` in `folder`, and how it ended.
class CLaterStart {
public:
    // Without BEVRA_BINARY_DIR nothing is started and pid stays 0, so Started() tells the test.
    CLaterStart(const std::vector<wxString>& arguments, const wxString& folder) {
        wxString binaryDir;
        if (!wxGetEnv("BEVRA_BINARY_DIR", &binaryDir))
            return;
        std::vector<wxString> strings{binaryDir + "/app/bevra-manager"};
        strings.insert(strings.end(), arguments.begin(), arguments.end());
        // These pointers lead into `strings`, so that vector must be complete before they are
        // taken and must live until wxExecute returns.
        std::vector<const wxChar*> argv;
        for (const wxString& s : strings)
            argv.push_back(s.wc_str());
        argv.push_back(nullptr);
        wxExecuteEnv env;
        env.cwd = folder;
        // A map that is not empty becomes the child's whole environment. Copying the test's own
        // passes on HOME and XDG_RUNTIME_DIR, without which the child would look for the lock and
        // socket elsewhere.
        wxGetEnvMap(&env.env);
        // An asynchronous wxExecute returns the pid, or 0 when it fails. The Watch learns of the
        // end later and writes it into the shared End.
        pid = wxExecute(argv.data(), wxEXEC_ASYNC, new Watch(ended), &env);
    }
    // A failed ASSERT can leave the test while the program still runs; killing it keeps it from
    // disturbing later tests.
    ~CLaterStart() {
        if (pid > 0 && !ended->done)
            wxProcess::Kill(static_cast<int>(pid), wxSIGKILL);
    }
    bool Started() const { return pid > 0; }
    bool Ended() const { return ended->done; }
    int ExitCode() const { return ended->code; }

private:
    // Shared by this object and its Watch, because the end may be reported after the CLaterStart
    // is gone.
    struct End {
        bool done = false;
        int code = -1;
    };
    class Watch : public wxProcess {
    public:
        explicit Watch(std::shared_ptr<End> end_) : end(std::move(end_)) {}
        void OnTerminate(int, int status) override {
            end->done = true;
            end->code = status;
            // The override replaces the base class's own clean-up, so the object made with new
            // must delete itself here.
            delete this;
        }

    private:
        std::shared_ptr<End> end;
    };
    std::shared_ptr<End> ended = std::make_shared<End>();
    long pid = 0;
};

// The guard's lock file holds the pid of the instance that owns the name.
bool HoldsTheName(long pid) {
    const wxString lock = wxGetHomeDir() + "/Bevra Manager-" + wxGetUserId();
    wxFFile file;
    // Zero-filled and read up to 31 bytes, so strtol finds a terminator whatever the file holds.
    char content[32] = {};
    // A lock file that is not there yet is normal while the program starts, so it counts as "not
    // held" and callers can simply ask again.
    if (!wxFileName::FileExists(lock) || !file.Open(lock, "rb"))
        return false;
    file.Read(content, sizeof content - 1);
    return std::strtol(content, nullptr, 10) == pid; // the pid is written NUL-terminated
}

// The first instance is a real process; the second is a CApp inside the test. Both share the home
// folder and so the lock, but the second gets another XDG_RUNTIME_DIR, so it finds the name taken
// and no socket to hand over to.
TEST(SingleInstance, ALaterStartThatCannotReachTheRunningOneIsRefusedWithAMessage) {
    AppTest::QuietToolkit();
    wxString runtime;
    ASSERT_TRUE(wxGetEnv("XDG_RUNTIME_DIR", &runtime));
    // An earlier run's first instance saved its settings as it closed.
    const wxString settings = wxGetHomeDir() + "/.config/Bevra Manager.conf";
    // With the old file gone, its absence at the end proves that the refused start wrote nothing.
    if (wxFileName::FileExists(settings))
        wxRemoveFile(settings);
    AppTest::CRunningProgram first;
    const long pid = first.GetPid();
    ASSERT_GT(pid, 0) << "BEVRA_BINARY_DIR/app/bevra-manager starts";
    // The second start must not come before the lock names this pid, or it could take the name
    // itself.
    ASSERT_TRUE(BevraTest::WaitFor(
        "the program to hold the instance name", [pid] { return HoldsTheName(pid); },
        std::chrono::seconds(30)))
        << "the first instance took the name";

    // The later start looks for the running one's socket elsewhere.
    const BevraTest::CScopedEnv elsewhere("XDG_RUNTIME_DIR", PrivateFolder("elsewhere"));
    // Compared as a count before and after, so windows that exist already do not matter.
    const size_t windowsBefore = wxTopLevelWindows.size();
    {
        AppTest::StartedApp<CApp> second;
        // Starts as true, so only an OnInit that really returned false passes the check below.
        bool started = true;
        wxTEST_DIALOG(started = second->OnInit(),
                      ExpectMessageBox("Bevra Manager", "Bevra Manager is already running.",
                                       wxICON_INFORMATION));
        EXPECT_FALSE(started);
        EXPECT_EQ(wxTopLevelWindows.size(), windowsBefore) << "no window was created";
        EXPECT_EQ(second->GetTopWindow(), nullptr);
        EXPECT_EQ(second->GetConfig(), nullptr) << "the refused start released its store";
        EXPECT_EQ(wxConfigBase::Get(false), nullptr);
    }
    // Checked after the block has destroyed the second app, so a write during its clean-up would
    // show as well.
    EXPECT_FALSE(wxFileName::FileExists(settings)) << "nothing was written to the settings";
    EXPECT_TRUE(HoldsTheName(pid)) << "the refused start left the first instance's name alone";
}

TEST(SingleInstance, ALaterStartHandsItsFileToTheRunningProgramAndEnds) {
    AppTest::QuietToolkit();
    AppTest::CRunningProgram first;
    const long pid = first.GetPid();
    ASSERT_GT(pid, 0) << "BEVRA_BINARY_DIR/app/bevra-manager starts";
    const wxString socket = CInstanceChannel("Bevra Manager").GetAddress();
    // Both conditions are needed: the lock shows who owns the name, the socket that there is
    // something to connect to. A socket is no regular file, hence the flag that accepts any kind
    // of entry.
    ASSERT_TRUE(BevraTest::WaitFor(
        "the program to listen",
        [&] { return HoldsTheName(pid) && wxFileName::Exists(socket, wxFILE_EXISTS_ANY); }, 30s));

    const size_t windowsBefore = wxTopLevelWindows.size();
    ScopedApp<CApp> second;
    const wxString bank = wxGetHomeDir() + "/Kit.vx4_bank";
    const wxChar* arguments[] = {L"bevra-manager", bank.wc_str(), nullptr};
    // The count covers the program name and the bank file but not the closing null.
    second->argv.Init(2, const_cast<wxChar**>(arguments));
    second->argc = 2;
    // Handing over counts as success: OnInit returns true and OnRun returns 0 at once, while a
    // refused start returns false from OnInit.
    EXPECT_TRUE(second->OnInit());
    EXPECT_EQ(second->OnRun(), 0) << "ends at once, successfully";
    EXPECT_EQ(wxTopLevelWindows.size(), windowsBefore) << "no window was created";
    second->OnExit();
    EXPECT_TRUE(HoldsTheName(pid)) << "the running program keeps its name";
}

// The running side is this test; the later starts are the real program.
TEST(SingleInstance, AStaleSocketIsTakenOverAndLaterStartsHandTheirFilesOver) {
    AppTest::QuietToolkit();
    CInstanceChannel channel("Bevra Manager");
    ASSERT_FALSE(channel.GetAddress().empty());
    // The temporary closes its socket at once, but the file stays for the next lines to meet.
    ASSERT_TRUE(CRawSocket(channel.GetAddress(), false).made) << "a crashed run's socket";
    // The file exists but nobody listens behind it, so the answer is "no instance" and not an
    // error.
    EXPECT_EQ(channel.HandOver(wxArrayString()), HandOverResult::kNoInstance);

    std::vector<wxArrayString> received;
    // Each delivery becomes one entry, so the size of `received` counts hand-overs, not files.
    ASSERT_TRUE(channel.Listen([&](const wxArrayString& files) { received.push_back(files); }));

    BevraTest::CScratchFolder scratch("bevra_single_instance");
    const wxString folder = scratch.Path().string();
    struct Case {
        const char* description;
        std::vector<wxString> arguments;
        std::vector<wxString> files; // below the start's folder
    };
    const Case cases[] = {
        {"a bank file, named from the start's folder", {"Kit.vx4_bank"}, {"Kit.vx4_bank"}},
        {"no file: the window only comes forward", {}, {}},
        {"a switch and a file", {"-r", "sub/Rock.vx4_bank"}, {"sub/Rock.vx4_bank"}},
        {"two files go as they are: the drop refuses them",
         {"a.vx4_bank", "b.vx4_bank"},
         {"a.vx4_bank", "b.vx4_bank"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        // Emptied before the start, or the delivery of the row before would satisfy the wait
        // below.
        received.clear();
        CLaterStart later(c.arguments, folder);
        ASSERT_TRUE(later.Started());
        ASSERT_TRUE(BevraTest::WaitFor(
            "the later start to end", [&] { return later.Ended(); }, 30s));
        EXPECT_EQ(later.ExitCode(), 0);
        // The end of the process and the arrival of its files are separate events, so each has its
        // own wait.
        ASSERT_TRUE(BevraTest::WaitFor("the files", [&] { return !received.empty(); }));
        // A start without files still delivers once: one entry holding an empty list.
        ASSERT_EQ(received.size(), 1u);
        ASSERT_EQ(received[0].size(), c.files.size());
        // Relative names must arrive joined to the later start's folder, not the test's:
        // "sub/Rock.vx4_bank" comes as folder + "/sub/Rock.vx4_bank".
        for (size_t i = 0; i < c.files.size(); ++i)
            EXPECT_EQ(received[0][i], folder + "/" + c.files[i]);
    }
}

// A place others can write to, or a socket that is not ours, is never contacted.
TEST(SingleInstance, SocketsAndFoldersNotOfThisUserAloneAreRefused) {
    AppTest::QuietToolkit();
    wxString runtime;
    ASSERT_TRUE(wxGetEnv("XDG_RUNTIME_DIR", &runtime));
    const bool root = geteuid() == 0;
    const uid_t other = 65534; // nobody
    struct Case {
        const char* description;
        int folderMode;
        bool otherFolderOwner;
        bool otherSocketOwner;
        bool plainFile;
        bool needsRoot;
    };
    const Case cases[] = {
        {"folder open to the group and others", 0755, false, false, false, false},
        {"folder open to others for writing", 0703, false, false, false, false},
        {"folder of another user", 0700, true, false, false, true},
        {"socket of another user in our folder", 0700, false, true, false, true},
        {"a plain file where the socket belongs", 0700, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        if (c.needsRoot && !root)
            continue; // only root can give a file away
        const wxString folder = PrivateFolder("place");
        const wxString path = folder + "/bevra-manager.socket";
        std::unique_ptr<CRawSocket> listener;
        if (c.plainFile) {
            // The temporary closes at once and leaves an empty regular file under the socket's
            // name.
            ASSERT_TRUE(wxFFile(path, "w").IsOpened());
        } else {
            listener = std::make_unique<CRawSocket>(path, true);
            ASSERT_TRUE(listener->made);
        }
        if (c.otherSocketOwner) {
            ASSERT_EQ(lchown(path.fn_str(), other, other), 0);
        }
        if (c.otherFolderOwner) {
            ASSERT_EQ(chown(folder.fn_str(), other, other), 0);
        }
        ASSERT_EQ(chmod(folder.fn_str(), c.folderMode), 0);
        const BevraTest::CScopedEnv inFolder("XDG_RUNTIME_DIR", folder);

        CInstanceChannel channel("Bevra Manager");
        // The first three rows give false, by mode 0755, mode 0703 and owner. The last two give
        // true, so there the entry inside the folder must cause the refusal.
        const bool folderTrusted = c.folderMode == 0700 && !c.otherFolderOwner;
        EXPECT_EQ(CInstanceChannel::IsPrivateFolder(folder), folderTrusted);
        if (folderTrusted) {
            EXPECT_EQ(channel.GetAddress(), path);
            EXPECT_EQ(channel.HandOver(wxArrayString()), HandOverResult::kUntrusted);
        } else {
            // A folder that fails the check must not be used at all: the channel's address has to
            // lie somewhere else.
            EXPECT_FALSE(channel.GetAddress().StartsWith(folder)) << channel.GetAddress();
        }
        if (listener) {
            EXPECT_FALSE(listener->Contacted()) << "the socket was not contacted";
        }
        // Gives the folder its private mode back before the next row removes and rebuilds it.
        chmod(folder.fn_str(), 0700);
    }
}

} // namespace
