// Packs and unpacks a bank of 50 program files, like with like: our routines in this
// process against Python's zipfile in one python3 process that times its own loop, and
// this program run as a whole process per archive against Info-ZIP's zip -0 and unzip.
// Both whole-process sides are started through the shell. The summary at the end
// prints each pair and its ratio, in wall-clock and, in-process, CPU time.
#include "file/bin_file_stream.h"
#include "file/folder.h"
#include "harl/zip/zip_archive.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <wx/dir.h>
#include <wx/init.h>
#include <wx/stdpaths.h>

namespace {

const int kPythonIterations = 300;

struct Bank {
    Bank() {
        root = "/tmp/zip_bench_" + std::to_string(::getpid());
        File::DeleteFolder(root);
        File::MakeFolder(root + "/bank");
        for (int i = 0; i < 50; ++i) {
            File::FileInfo info;
            info.SetProgram(0x40, i, 0x12);
            info.typeTag = File::MakeTypeTag("vx4p");
            File::CBINFileOutputStream out(wxString::Format("%s/bank/Program %03d.vx4p", root, i),
                                           &info);
            unsigned char payload[250];
            for (size_t b = 0; b < sizeof(payload); ++b)
                payload[b] = static_cast<unsigned char>(b * 13 + i);
            out.Write(payload, sizeof(payload));
            out.Close();
        }
        wxDir::GetAllFiles(root + "/bank", &files, "*.*", wxDIR_FILES | wxDIR_DIRS);
        Harl::Zip::CZipArchive(Archive(), nullptr).Zip(files, root + "/bank");
    }
    ~Bank() { File::DeleteFolder(root); }
    // The archive that every unpacking run reads.
    wxString Archive() const { return root + "/bank.vx4_bank"; }
    wxString root;
    wxArrayString files;
};

Bank& TheBank() {
    static Bank bank;
    return bank;
}

// This program, run as a one-shot packer or unpacker.
wxString Self() {
    return wxStandardPaths::Get().GetExecutablePath();
}

void Shell(benchmark::State& state, const wxString& command) {
    if (std::system(command.utf8_str()) != 0)
        state.SkipWithError(("command failed: " + command).utf8_str());
}

void BM_Zip_InProcess_Ours(benchmark::State& state) {
    Bank& bank = TheBank();
    for (auto _ : state) {
        Harl::Zip::CZipArchive archive(bank.root + "/ours.zip", nullptr);
        if (archive.Zip(bank.files, bank.root + "/bank") != Harl::Zip::CZipArchive::Result::kDone)
            state.SkipWithError("Zip failed");
    }
}

void BM_Unzip_InProcess_Ours(benchmark::State& state) {
    Bank& bank = TheBank();
    for (auto _ : state) {
        // A job always unpacks into a fresh folder; overwriting would measure truncation.
        state.PauseTiming();
        File::DeleteFolder(bank.root + "/out");
        state.ResumeTiming();
        if (Harl::Zip::CZipArchive(bank.Archive(), nullptr).Unzip(bank.root + "/out") !=
            Harl::Zip::CZipArchive::Result::kDone)
            state.SkipWithError("Unzip failed");
    }
}

// Packing as a process: our program or Info-ZIP, each started through the shell, the
// old archive removed outside the timing.
void ZipProcess(benchmark::State& state, const wxString& command) {
    Bank& bank = TheBank();
    for (auto _ : state) {
        state.PauseTiming();
        if (wxFileExists(bank.root + "/process.zip"))
            wxRemoveFile(bank.root + "/process.zip");
        state.ResumeTiming();
        Shell(state, "cd '" + bank.root + "/bank' && " + command);
    }
}

void BM_Zip_Process_Ours(benchmark::State& state) {
    Bank& bank = TheBank();
    ZipProcess(state, "'" + Self() + "' --zip ../process.zip '" + bank.root + "/bank'");
}

void BM_Zip_Process_InfoZip(benchmark::State& state) {
    ZipProcess(state, "zip -0 -q ../process.zip *");
}

void UnzipProcess(benchmark::State& state, const wxString& command) {
    Bank& bank = TheBank();
    for (auto _ : state) {
        state.PauseTiming();
        File::DeleteFolder(bank.root + "/out");
        state.ResumeTiming();
        Shell(state, command);
    }
}

void BM_Unzip_Process_Ours(benchmark::State& state) {
    Bank& bank = TheBank();
    UnzipProcess(state,
                 "'" + Self() + "' --unzip '" + bank.Archive() + "' '" + bank.root + "/out'");
}

void BM_Unzip_Process_InfoZip(benchmark::State& state) {
    Bank& bank = TheBank();
    UnzipProcess(state, "unzip -q -o '" + bank.Archive() + "' -d '" + bank.root + "/out'");
}

BENCHMARK(BM_Zip_InProcess_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unzip_InProcess_Ours)->Unit(benchmark::kMillisecond);
// A child's CPU time is not the benchmark's: whole processes are timed by the wall clock.
BENCHMARK(BM_Zip_Process_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Zip_Process_InfoZip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Unzip_Process_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Unzip_Process_InfoZip)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Times {
    double wall = 0; // seconds per iteration
    double cpu = 0;
};

// Keeps each benchmark's times per iteration for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            if (!run.error_occurred && run.iterations > 0 && run.run_type == Run::RT_Iteration)
                times[run.run_name.function_name] = {
                    run.real_accumulated_time / static_cast<double>(run.iterations),
                    run.cpu_accumulated_time / static_cast<double>(run.iterations)};
    }
    std::map<std::string, Times> times;
};

// Python's zipfile on the same bank in the same folder, timing only the calls, as
// the benchmarks above time only ours: perf_counter is the wall clock, process_time
// the process's CPU time. Prints "zip <wall> <cpu>" and "unzip <wall> <cpu>".
const char* kPythonScript = R"(import os, shutil, sys, time, zipfile
root, n = sys.argv[1], int(sys.argv[2])
bank = os.path.join(root, "bank")
names = sorted(os.listdir(bank))
def zip_bank():
    with zipfile.ZipFile(os.path.join(root, "python.zip"), "w", zipfile.ZIP_STORED) as z:
        for name in names:
            z.write(os.path.join(bank, name), name)
def unzip_bank():
    with zipfile.ZipFile(os.path.join(root, "bank.vx4_bank")) as z:
        z.extractall(os.path.join(root, "out"))
def untimed():
    shutil.rmtree(os.path.join(root, "out"), ignore_errors=True)
for label, step in (("zip", zip_bank), ("unzip", unzip_bank)):
    wall = cpu = 0.0
    for i in range(n + n // 10):
        untimed()
        w, c = time.perf_counter(), time.process_time()
        step()
        if i >= n // 10:
            wall += time.perf_counter() - w
            cpu += time.process_time() - c
    print(label, wall / n, cpu / n)
)";

// Runs the Python loop; empty when python3 is missing or fails.
std::map<std::string, Times> PythonTimes(const Bank& bank) {
    std::map<std::string, Times> times;
    const std::string script = (bank.root + "/time_zipfile.py").ToStdString();
    std::ofstream(script) << kPythonScript;
    const std::string command = "python3 '" + script + "' '" + bank.root.ToStdString() + "' " +
                                std::to_string(kPythonIterations);
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return times;
    char label[16];
    Times t;
    while (std::fscanf(pipe, "%15s %lf %lf", label, &t.wall, &t.cpu) == 3)
        times[label] = t;
    ::pclose(pipe);
    return times;
}

void PrintPair(const char* what, const char* clock, double ours, const char* other, double theirs) {
    std::printf("%-26s %-5s ours %7.3f ms   %-22s %7.3f ms   ours/other %.2f\n", what, clock,
                ours * 1e3, other, theirs * 1e3, ours / theirs);
}

void PrintSummary(const std::map<std::string, Times>& ours,
                  const std::map<std::string, Times>& python) {
    std::printf("\nBank of 50 program files, per run:\n");
    for (const char* step : {"Zip", "Unzip"}) {
        const std::string key = std::string("BM_") + step + "_InProcess_Ours";
        const std::string py = step == std::string("Zip") ? "zip" : "unzip";
        const char* other = py == "zip" ? "Python ZipFile.write" : "Python extractall";
        if (ours.count(key) && python.count(py)) {
            const std::string what = std::string(step) + ", in-process";
            PrintPair(what.c_str(), "wall", ours.at(key).wall, other, python.at(py).wall);
            PrintPair(what.c_str(), "CPU", ours.at(key).cpu, other, python.at(py).cpu);
        }
    }
    for (const char* step : {"Zip", "Unzip"}) {
        const std::string mine = std::string("BM_") + step + "_Process_Ours";
        const std::string infozip = std::string("BM_") + step + "_Process_InfoZip";
        const char* other = step == std::string("Zip") ? "Info-ZIP zip -0" : "Info-ZIP unzip";
        if (ours.count(mine) && ours.count(infozip)) {
            const std::string what = std::string(step) + ", whole process";
            PrintPair(what.c_str(), "wall", ours.at(mine).wall, other, ours.at(infozip).wall);
        }
    }
}

// One packing or unpacking as a whole process: --zip <archive> <folder> or
// --unzip <archive> <folder>. Answers the process's exit status.
int RunOnce(const char* step, const char* archive, const char* folder) {
    Harl::Zip::CZipArchive zip(archive, nullptr);
    if (std::strcmp(step, "--zip") == 0) {
        wxArrayString files;
        wxDir::GetAllFiles(folder, &files, "*.*", wxDIR_FILES | wxDIR_DIRS);
        return zip.Zip(files, folder) == Harl::Zip::CZipArchive::Result::kDone ? 0 : 1;
    }
    return zip.Unzip(folder) == Harl::Zip::CZipArchive::Result::kDone ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    wxInitializer wx;
    if (argc == 4 && (std::strcmp(argv[1], "--zip") == 0 || std::strcmp(argv[1], "--unzip") == 0))
        return RunOnce(argv[1], argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintSummary(reporter.times, PythonTimes(TheBank()));
    benchmark::Shutdown();
    return 0;
}
