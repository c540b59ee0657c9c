// A choice is on disk as soon as it is stored: a program that is killed right
// after it (SIGKILL, no clean shutdown) starts again with that choice. The
// killed program is this test binary started again by GoogleTest's death test
// ("threadsafe" style: a fresh process with its own display connection),
// running the real start-up, main window and MIDI setup dialog; on JACK, the
// program started again is the real one. A program asked to end by a signal
// ends also while it waits for an answer.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <string>
#include <sys/types.h>
#include <wx/arrstr.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include "app/app.h"
#include "app_test_support.h"
#include "harl/midi/fake_service.h"
#include "harl/midi/midi_service.h"
#include "harl/midi/ui/dlg_midi.h"
#include "tests/support/jack_probe.h"
#include "tests/support/modal_dialog.h"
#include "tests/support/wait_for.h"

namespace {

using StartedApp = AppTest::StartedApp<CApp>;

// Ends the killed process with a word on stderr when it did not get as far
// as the kill, so the death test fails with the reason instead of a hang.
void GiveUp(const char* why) {
    std::fprintf(stderr, "before the kill: %s\n", why);
    std::_Exit(3);
}

// Kills the calling process at once: no exit handlers, no destructors, no
// settings written on the way out.
[[noreturn]] void Kill() {
    std::raise(SIGKILL);
    std::abort(); // not reached
}

// The drum's side on the JACK server: an output the program reads and an input
// it sends to. The death test's child runs the test body again; it finds the
// ports of the first process and only watches them.
class CJackDrum {
public:
    static constexpr const char* kOut = "Bevra Test Drum:out"; // the program's input
    static constexpr const char* kIn = "Bevra Test Drum:in";   // the program's output

    CJackDrum() : client(BevraTest::OpenJackProbe("Bevra Test Drum")) {
        if (client == nullptr || jack_port_by_name(client, kOut) != nullptr)
            return;
        jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        // A client in the graph without a cycle of its own would stall the
        // clients it feeds.
        jack_set_process_callback(
            client, [](jack_nframes_t, void*) { return 0; }, nullptr);
        jack_activate(client);
    }
    ~CJackDrum() {
        if (client != nullptr)
            jack_client_close(client);
    }
    CJackDrum(const CJackDrum&) = delete;
    CJackDrum& operator=(const CJackDrum&) = delete;

    bool HasPorts() const {
        return client != nullptr && jack_port_by_name(client, kOut) != nullptr &&
               jack_port_by_name(client, kIn) != nullptr;
    }
    // Whether a program reads from the output and sends to the input.
    bool IsConnected() const { return Connections(kOut) > 0 && Connections(kIn) > 0; }
    bool IsAlone() const { return Connections(kOut) == 0 && Connections(kIn) == 0; }

private:
    int Connections(const char* name) const {
        jack_port_t* port = client ? jack_port_by_name(client, name) : nullptr;
        return port ? jack_port_connected(port) : 0;
    }

    jack_client_t* client;
};

class KilledProgram : public AppTest::FreshSettings {
protected:
    KilledProgram() : service({"Other In", "Drum In"}, {"Other Out", "Drum Out"}) {}

    void SetUp() override {
        // The killed process must not share this one's display connection.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        FreshSettings::SetUp();
        Harl::MIDI::SetMIDIService(&service);
    }
    void TearDown() override { Harl::MIDI::SetMIDIService(nullptr); }

    // The program starts with nothing stored, the user picks `in` and `out`
    // in the setup dialog and presses OK; once `opened` holds, the process is
    // killed.
    void ChoosePortsThenKill(const wxString& in, const wxString& out,
                             const std::function<bool()>& opened) {
        StartedApp app;
        bool started = false;
        bool answered = false;
        wxTEST_DIALOG(started = AppTest::Start(*app),
                      BevraTest::CAnswerDialog<Harl::MIDI::CDlgMIDI>([&](wxDialog* dialog) {
                          answered = true;
                          return BevraTest::ChoosePorts(dialog, in, out);
                      }));
        if (!started || !answered)
            GiveUp("the program did not start with the MIDI setup dialog");
        if (!BevraTest::WaitFor("the chosen ports to open", opened))
            GiveUp("the chosen ports were not opened");
        Kill();
    }

    // The real start-up again, as a new process would run it; true when it
    // asked for ports (the MIDI setup dialog or any other dialog opened).
    bool StartAskingForPorts(CApp& app) {
        bool asked = false;
        bool started = false;
        wxTEST_DIALOG(started = AppTest::Start(app),
                      BevraTest::CAnswerDialog<wxDialog>([&asked](wxDialog*) {
                          asked = true;
                          return wxID_CANCEL;
                      }).Optional());
        EXPECT_TRUE(started);
        return asked;
    }

    Harl::MIDI::CFakeService service;
};

TEST_F(KilledProgram, RemembersThePortsChosenWithOk) {
    WriteSettings("WorkingDir=/home/drummer/banks\n");
    EXPECT_EXIT(ChoosePortsThenKill("Drum In", "Drum Out",
                                    [this] {
                                        return service.GetOpenedInput() == 1 &&
                                               service.GetOpenedOutput() == 1;
                                    }),
                testing::KilledBySignal(SIGKILL), "");

    EXPECT_EQ(OnDisk("/MIDI/In/Name"), "Drum In");
    EXPECT_EQ(OnDisk("/MIDI/Out/Name"), "Drum Out");
    EXPECT_EQ(OnDisk("/WorkingDir"), "/home/drummer/banks") << "what was there stays";

    StartedApp app;
    EXPECT_FALSE(StartAskingForPorts(*app)) << "the stored ports were forgotten";
    EXPECT_EQ(service.GetOpenedInput(), 1) << "Drum In";
    EXPECT_EQ(service.GetOpenedOutput(), 1) << "Drum Out";
    EXPECT_EQ(app->GetWorkingDir().utf8_string(), "/home/drummer/banks");
    AppTest::Exit(*app);
}

TEST_F(KilledProgram, RemembersTheWorkingFolder) {
    WriteSettings("[MIDI/In]\nName=Drum In\n[MIDI/Out]\nName=Drum Out\n");
    EXPECT_EXIT(
        {
            StartedApp app;
            if (StartAskingForPorts(*app))
                GiveUp("the stored ports did not open");
            app->SetWorkingDir("/home/drummer/new banks");
            Kill();
        },
        testing::KilledBySignal(SIGKILL), "");

    StartedApp app;
    EXPECT_FALSE(StartAskingForPorts(*app)) << "the stored ports were lost";
    EXPECT_EQ(app->GetWorkingDir().utf8_string(), "/home/drummer/new banks");
    AppTest::Exit(*app);
}

// The ports chosen on the JACK server, through the program's own MIDI service;
// the real program, started again, connects to them without asking.
TEST_F(KilledProgram, RealProgramOpensThePortsChosenBeforeTheKill) {
    Harl::MIDI::SetMIDIService(nullptr);
    CJackDrum drum;
    ASSERT_TRUE(drum.HasPorts()) << "no JACK server answers";
    EXPECT_EXIT(ChoosePortsThenKill(CJackDrum::kOut, CJackDrum::kIn,
                                    [&drum] { return drum.IsConnected(); }),
                testing::KilledBySignal(SIGKILL), "");
    // The server notices a killed client only when it next talks to it.
    ASSERT_TRUE(BevraTest::WaitFor(
        "the killed program to leave the JACK server", [&drum] { return drum.IsAlone(); },
        std::chrono::seconds(30)));

    EXPECT_EQ(OnDisk("/MIDI/In/Name"), CJackDrum::kOut);
    EXPECT_EQ(OnDisk("/MIDI/Out/Name"), CJackDrum::kIn);
    AppTest::CRunningProgram program;
    ASSERT_GT(program.GetPid(), 0) << "BEVRA_BINARY_DIR/app/bevra-manager starts";
    EXPECT_TRUE(BevraTest::WaitFor(
        "the program to connect to the stored ports", [&drum] { return drum.IsConnected(); },
        std::chrono::seconds(30)));
}

// How many windows on the display have this title.
size_t WindowsTitled(const wxString& title) {
    wxArrayString lines;
    wxArrayString errors;
    if (wxExecute("xwininfo -root -tree", lines, errors, wxEXEC_SYNC | wxEXEC_NODISABLE) != 0)
        return 0;
    size_t count = 0;
    for (const wxString& line : lines)
        count += line.Contains("\"" + title + "\": (");
    return count;
}

// SIGTERM while the real program shows a message box (the toolkit's own, which
// runs a loop of its own) ends the program within two seconds.
TEST_F(KilledProgram, SigtermWithAMessageBoxOpenEndsTheRealProgram) {
    // A damaged settings file is reported in a box over the main window.
    WriteSettings("WorkingDir=/x\nfoo\nbar\n[MIDI/In]\nName=Old USB:MIDI 1\n");
    AppTest::CRunningProgram program;
    ASSERT_GT(program.GetPid(), 0) << "BEVRA_BINARY_DIR/app/bevra-manager starts";
    ASSERT_TRUE(BevraTest::WaitFor(
        "the box over the main window", [] { return WindowsTitled("Bevra Manager") >= 2; },
        std::chrono::seconds(30)));
    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(static_cast<pid_t>(program.GetPid()), SIGTERM), 0);
    const bool ended = BevraTest::WaitFor(
        "the program to end", [&program] { return program.HasEnded(); }, std::chrono::seconds(10));
    // One stuck in its box would outlive the test.
    if (!ended)
        kill(static_cast<pid_t>(program.GetPid()), SIGKILL);
    ASSERT_TRUE(ended);
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(2));
}

} // namespace
