// Whole bank jobs against the drum emulator over the running MIDI service
// (JACK): Get Bank and Send Bank of 50 programs of 245 bytes.
//
//  1. Paced: the emulator carries both directions at 31,250 baud (--din). The
//     job's time is set against the wire time of the same bytes (bytes on the
//     wire / 3,125 bytes per second).
//  2. Unpaced: the manager's CPU time per program (this process, MIDI threads
//     included), beside that of a minimal python3-rtmidi script that sends the
//     same request frames to the same emulator and waits for each reply.
//
//  3. Lossy: whole paced jobs with 5 % of the frames lost each way, against
//     the same without loss, both against the emulator in this run.
//
// bank_bench [--runs N] [--no-python]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/timer.h>

#include "emulator/program_memory.h"
#include "engine/engine.h"
#include "harl/midi/stream.h"
#include "harl/port/port_midi.h"
#include "harl/ui/progress.h"
#include "manager/manager.h"
#include "tests/e2e/emulator_process.h"
#include "tests/support/wait_for.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPrograms = 50;
constexpr size_t kProgramSize = 245;
constexpr double kWireBytesPerSecond = 3125.0;
// The program dump frames in the emulator's log ("recv"/"send", hex).
const char* const kProgDumpHead = "F0 33 7F 7F 08 ";

// Remembers what a job reports; the job has ended once `ended` is set.
class CJobProgress : public IProgress {
public:
    void SetStatus(const wxString& text) override { status = text; }
    void ShowMessage(const wxString& caption, const wxString& message, bool) override {
        std::fprintf(stderr, "%s: %s\n", caption.utf8_str().data(), message.utf8_str().data());
    }
    ProgressAnswer SetProgress(float) override { return ProgressAnswer::kContinue; }
    void SetConnected(bool isConnected) override { connected = isConnected; }
    void BeginTransfer() override { ended = false; }
    // Ends the job's event loop, as closing a modal loop does.
    void EndTransfer() override {
        ended = true;
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
            loop->ScheduleExit();
    }

    wxString status;
    bool connected = false;
    bool ended = false;
};

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Bank 1 of the emulator: 50 programs of 245 bytes.
void WriteBank(const fs::path& folder) {
    Emulator::CProgramMemory memory;
    for (int slot = 0; slot < kPrograms; ++slot) {
        Emulator::Program program;
        program.present = true;
        program.attribute = 0x12;
        for (size_t i = 0; i < kProgramSize; ++i)
            program.data.push_back(static_cast<uint8_t>(slot * 31 + i * 7));
        memory.Set(0, slot, program);
    }
    const std::string error = memory.Save(folder.string());
    if (!error.empty()) {
        std::fprintf(stderr, "bank_bench: %s\n", error.c_str());
        std::exit(1);
    }
}

std::vector<std::string> ProgDumpFrames(const E2E::CEmulatorProcess& drum, const char* prefix) {
    std::vector<std::string> frames;
    for (const std::string& frame : drum.Frames(prefix))
        if (frame.rfind(kProgDumpHead, 0) == 0)
            frames.push_back(frame);
    return frames;
}

// Bytes of hex frames ("F0 33 ... F7").
size_t Bytes(const std::vector<std::string>& frames) {
    size_t bytes = 0;
    for (const std::string& frame : frames)
        bytes += (frame.size() + 1) / 3;
    return bytes;
}

// The manager on a stream to the emulator, after an accepted handshake.
class CConnection {
public:
    explicit CConnection(const E2E::CEmulatorProcess& drum) {
        Harl::MIDI::CStreamNames names;
        names.inName = wxString::FromUTF8(drum.GetInputDevice().c_str());
        names.outName = wxString::FromUTF8(drum.GetOutputDevice().c_str());
        stream = Harl::MIDI::CreateStream(names, &port, -1);
        if (!stream || !stream->IsInputOpen() || !stream->IsOutputOpen())
            return;
        port.SetStream(stream.get());
        // A first query may go out before JACK has joined the ports.
        for (int attempt = 0; attempt < 3 && !progress.connected; ++attempt) {
            engine = std::make_unique<CEngine>(&progress, &port);
            BevraTest::RunEventsUntil([&] { return progress.connected; }, std::chrono::seconds(6));
        }
    }
    ~CConnection() {
        engine.reset();
        port.SetStream(nullptr);
        stream.reset();
    }
    CConnection(const CConnection&) = delete;
    CConnection& operator=(const CConnection&) = delete;

    bool Ok() const { return progress.connected; }

    // Runs one job to its end; its wall time in seconds, or a negative
    // number when it did not end with `done` in the status line.
    template <class Start> double Run(Start start, const wxString& done, double* cpu = nullptr) {
        CManager& manager = *engine->GetManager();
        progress.ended = false;
        const double cpu0 = CpuSeconds();
        const auto t0 = Clock::now();
        start(manager);
        // The loop blocks until an event comes, as the program's main loop
        // does; the timer only guards against a job that never ends.
        if (manager.IsRunning()) {
            wxEventLoop jobLoop;
            wxTimer guard;
            guard.Bind(wxEVT_TIMER, [&jobLoop](wxTimerEvent&) { jobLoop.ScheduleExit(); });
            guard.StartOnce(120000);
            jobLoop.Run();
        }
        const auto t1 = Clock::now();
        if (cpu)
            *cpu = CpuSeconds() - cpu0;
        if (progress.status != done) {
            std::fprintf(stderr, "bank_bench: job ended with \"%s\"\n",
                         progress.status.utf8_str().data());
            return -1;
        }
        return std::chrono::duration<double>(t1 - t0).count();
    }

private:
    CJobProgress progress;
    Harl::Port::CPortMIDI port;
    std::unique_ptr<Harl::MIDI::CStream> stream;
    std::unique_ptr<CEngine> engine;
};

bool StartDrum(E2E::CEmulatorProcess& drum, const fs::path& programs, bool din,
               const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"--programs", programs.string()};
    if (din)
        args.push_back("--din");
    args.insert(args.end(), more.begin(), more.end());
    if (!drum.Start(args)) {
        std::fprintf(stderr, "bank_bench: the emulator did not start:\n%s\n",
                     drum.ReadLog().c_str());
        return false;
    }
    return true;
}

// Wall time of whole jobs against the wire time of their bytes.
bool Paced(const fs::path& scratch, const fs::path& programs) {
    E2E::CEmulatorProcess drum;
    if (!StartDrum(drum, programs, true))
        return false;
    CConnection connection(drum);
    if (!connection.Ok()) {
        std::fprintf(stderr, "bank_bench: no handshake with the emulator\n");
        return false;
    }
    const wxString archive = (scratch / "paced.vx4_bank").string();
    std::printf("Paced at 31,250 baud (--din), %d programs of %zu bytes\n", kPrograms,
                kProgramSize);
    std::printf("  %-10s %8s %10s %10s %7s\n", "job", "bytes", "wire s", "measured s", "ratio");
    struct Job {
        const char* name;
        std::function<void(CManager&)> start;
        wxString done;
    } jobs[] = {
        {"Get Bank", [&](CManager& m) { m.GetBank(0, archive); }, "Bank 1 saved to file paced."},
        {"Send Bank", [&](CManager& m) { m.SendBank(archive, 1); }, "File paced sent to Bank 2."},
    };
    size_t seen = 0;
    for (const Job& job : jobs) {
        const double seconds = connection.Run(job.start, job.done);
        if (seconds < 0)
            return false;
        const size_t before = seen;
        const std::vector<std::string> in = ProgDumpFrames(drum, "recv ");
        const std::vector<std::string> out = ProgDumpFrames(drum, "send ");
        seen = Bytes(in) + Bytes(out);
        const double wire = static_cast<double>(seen - before) / kWireBytesPerSecond;
        std::printf("  %-10s %8zu %10.3f %10.3f %7.3f\n", job.name, seen - before, wire, seconds,
                    seconds / wire);
    }
    return true;
}

// The python3-rtmidi script's CPU seconds per exchange over `frames`.
double PythonCpuPerExchange(const E2E::CEmulatorProcess& drum, const fs::path& frames) {
    const fs::path answer = frames.string() + ".cpu";
    const std::string command = std::string("/usr/bin/python3 '") + BEVRA_BENCH_SCRIPT + "' '" +
                                drum.GetInputDevice() + "' '" + drum.GetOutputDevice() + "' '" +
                                frames.string() + "' > '" + answer.string() + "'";
    if (std::system(command.c_str()) != 0)
        return -1;
    double perExchange = -1;
    std::ifstream(answer) >> perExchange;
    return perExchange;
}

void WriteFrames(const fs::path& path, const std::vector<std::string>& frames) {
    std::ofstream out(path);
    for (const std::string& frame : frames)
        out << frame << '\n';
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// CPU time per program of the manager and of the minimal script.
bool Unpaced(const fs::path& scratch, const fs::path& programs, int runs, bool python) {
    E2E::CEmulatorProcess drum;
    if (!StartDrum(drum, programs, false))
        return false;
    const wxString archive = (scratch / "unpaced.vx4_bank").string();
    std::vector<double> getCpu;
    std::vector<double> sendCpu;
    fs::path getFrames = scratch / "get.frames";
    fs::path sendFrames = scratch / "send.frames";
    {
        CConnection connection(drum);
        if (!connection.Ok()) {
            std::fprintf(stderr, "bank_bench: no handshake with the emulator\n");
            return false;
        }
        for (int run = 0; run < runs; ++run) {
            double cpu = 0;
            const size_t before = ProgDumpFrames(drum, "recv ").size();
            if (connection.Run([&](CManager& m) { m.GetBank(0, archive); },
                               "Bank 1 saved to file unpaced.", &cpu) < 0)
                return false;
            getCpu.push_back(cpu / kPrograms);
            std::vector<std::string> sent = ProgDumpFrames(drum, "recv ");
            if (run == 0)
                WriteFrames(getFrames, {sent.begin() + static_cast<long>(before), sent.end()});

            const size_t beforeSend = sent.size();
            if (connection.Run([&](CManager& m) { m.SendBank(archive, 1); },
                               "File unpaced sent to Bank 2.", &cpu) < 0)
                return false;
            sendCpu.push_back(cpu / kPrograms);
            sent = ProgDumpFrames(drum, "recv ");
            if (run == 0)
                WriteFrames(sendFrames, {sent.begin() + static_cast<long>(beforeSend), sent.end()});
        }
    }
    std::printf("\nUnpaced, CPU time per program (median of %d runs)\n", runs);
    std::printf("  %-10s %12s %12s %7s\n", "job", "manager us", "python us", "ratio");
    const struct {
        const char* name;
        double manager;
        const fs::path& frames;
    } rows[] = {{"Get Bank", Median(getCpu), getFrames},
                {"Send Bank", Median(sendCpu), sendFrames}};
    for (const auto& row : rows) {
        double script = -1;
        if (python) {
            // A run of the script that lost a reply is run again, up to as many times.
            std::vector<double> scriptRuns;
            for (int attempt = 0; attempt < 2 * runs && static_cast<int>(scriptRuns.size()) < runs;
                 ++attempt) {
                const double perExchange = PythonCpuPerExchange(drum, row.frames);
                if (perExchange > 0)
                    scriptRuns.push_back(perExchange);
            }
            if (!scriptRuns.empty())
                script = Median(scriptRuns);
        }
        if (script > 0)
            std::printf("  %-10s %12.1f %12.1f %7.3f\n", row.name, row.manager * 1e6, script * 1e6,
                        row.manager / script);
        else
            std::printf("  %-10s %12.1f %12s %7s\n", row.name, row.manager * 1e6, "-", "-");
    }
    return true;
}

// Whole jobs on a paced link that loses 5 % of the frames in each direction,
// against the same link without loss: what the resends cost.
bool Lossy(const fs::path& scratch, const fs::path& programs, int runs) {
    const struct {
        const char* name;
        std::vector<std::string> args;
    } links[] = {{"clean", {}},
                 {"lossy", {"--lose-requests", "5", "--lose-replies", "5", "--fault-seed", "1"}}};
    std::vector<double> medians[2][2]; // [link][job]
    for (int link = 0; link < 2; ++link) {
        E2E::CEmulatorProcess drum;
        if (!StartDrum(drum, programs, true, links[link].args))
            return false;
        CConnection connection(drum);
        if (!connection.Ok()) {
            std::fprintf(stderr, "bank_bench: no handshake with the emulator\n");
            return false;
        }
        const std::string name = links[link].name;
        const wxString archive = (scratch / (name + ".vx4_bank")).string();
        for (int run = 0; run < runs; ++run) {
            const double get = connection.Run([&](CManager& m) { m.GetBank(0, archive); },
                                              "Bank 1 saved to file " + name + ".");
            const double send = connection.Run([&](CManager& m) { m.SendBank(archive, 1); },
                                               "File " + name + " sent to Bank 2.");
            if (get < 0 || send < 0)
                return false;
            medians[link][0].push_back(get);
            medians[link][1].push_back(send);
        }
    }
    std::printf("\nPaced (--din), 5 %% of the frames lost each way against none (median of %d "
                "runs)\n",
                runs);
    std::printf("  %-10s %10s %10s %7s\n", "job", "clean s", "lossy s", "ratio");
    const char* const names[] = {"Get Bank", "Send Bank"};
    for (int job = 0; job < 2; ++job) {
        const double clean = Median(medians[0][job]);
        const double lossy = Median(medians[1][job]);
        std::printf("  %-10s %10.3f %10.3f %7.3f\n", names[job], clean, lossy, lossy / clean);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 5;
    bool python = true;
    bool lossyOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--no-python")
            python = false;
        else if (arg == "--lossy-only")
            lossyOnly = true;
        else {
            std::fprintf(stderr, "usage: bank_bench [--runs N] [--no-python] [--lossy-only]\n");
            return 2;
        }
    }
    wxInitializer wx(argc, argv);
    if (!wx.IsOk())
        return 2;
    wxLogNull quiet; // the manager's debug notes
    wxEventLoop loop;
    wxEventLoopActivator active(&loop);

    char pattern[] = "/tmp/bevra_bank_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    const fs::path scratch = pattern;
    const fs::path programs = scratch / "programs";
    WriteBank(programs);

    const bool ok = lossyOnly
                        ? Lossy(scratch, programs, runs)
                        : Paced(scratch, programs) && Unpaced(scratch, programs, runs, python) &&
                              Lossy(scratch, programs, std::min(runs, 3));
    fs::remove_all(scratch);
    return ok ? 0 : 1;
}
