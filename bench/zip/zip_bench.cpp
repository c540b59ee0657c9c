// Packs and unpacks a bank of 50 program files with our zip routines and, in the same
// run, with Info-ZIP's zip -0 and unzip (spawned through the shell), then prints the ratio.
#include "file/bin_file_stream.h"
#include "file/folder.h"
#include "harl/zip/zip_archive.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <wx/dir.h>
#include <wx/init.h>

namespace {

struct Bank {
    Bank() {
        root = "/tmp/zip_bench_" + std::to_string(::getpid());
        File::DeleteFolder(root);
        File::MakeFolder(root + "/bank");
        for (int i = 0; i < 50; ++i) {
            File::FileInfo info;
            info.value0 = 0x40;
            info.value1 = i;
            info.value2 = 0;
            info.value3 = 0x12;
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
    }
    ~Bank() { File::DeleteFolder(root); }
    wxString root;
    wxArrayString files;
};

Bank& TheBank() {
    static Bank bank;
    return bank;
}

void Shell(benchmark::State& state, const wxString& command) {
    if (std::system(command.utf8_str()) != 0)
        state.SkipWithError("command failed (is Info-ZIP installed?)");
}

void BM_Zip_Ours(benchmark::State& state) {
    Bank& bank = TheBank();
    for (auto _ : state) {
        Harl::Zip::CZipArchive archive(bank.root + "/ours.zip", nullptr);
        if (archive.Zip(bank.files, bank.root + "/bank") != Harl::Zip::CZipArchive::kDone)
            state.SkipWithError("Zip failed");
    }
}

void BM_Zip_InfoZip(benchmark::State& state) {
    Bank& bank = TheBank();
    for (auto _ : state)
        Shell(state,
              "cd '" + bank.root + "/bank' && rm -f ../infozip.zip && zip -0 -q ../infozip.zip *");
}

void BM_Unzip_Ours(benchmark::State& state) {
    Bank& bank = TheBank();
    Harl::Zip::CZipArchive(bank.root + "/ours.zip", nullptr).Zip(bank.files, bank.root + "/bank");
    for (auto _ : state) {
        // A job always unpacks into a fresh folder; overwriting would measure truncation.
        state.PauseTiming();
        File::DeleteFolder(bank.root + "/out_ours");
        state.ResumeTiming();
        Harl::Zip::CZipArchive archive(bank.root + "/ours.zip", nullptr);
        if (archive.Unzip(bank.root + "/out_ours") != Harl::Zip::CZipArchive::kDone)
            state.SkipWithError("Unzip failed");
    }
}

void BM_Unzip_InfoZip(benchmark::State& state) {
    Bank& bank = TheBank();
    Harl::Zip::CZipArchive(bank.root + "/ours.zip", nullptr).Zip(bank.files, bank.root + "/bank");
    for (auto _ : state) {
        state.PauseTiming();
        File::DeleteFolder(bank.root + "/out_infozip");
        state.ResumeTiming();
        Shell(state, "unzip -q -o '" + bank.root + "/ours.zip' -d '" + bank.root + "/out_infozip'");
    }
}

BENCHMARK(BM_Zip_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zip_InfoZip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unzip_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unzip_InfoZip)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration for the ratio printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            if (!run.error_occurred && run.iterations > 0)
                seconds[run.benchmark_name()] = run.real_accumulated_time / run.iterations;
    }
    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char** argv) {
    wxInitializer wx;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* step : {"Zip", "Unzip"}) {
        const std::string ours = std::string("BM_") + step + "_Ours";
        const std::string infozip = std::string("BM_") + step + "_InfoZip";
        if (reporter.seconds.count(ours) && reporter.seconds.count(infozip))
            std::printf("%-5s 50 programs: ours %.3f ms, Info-ZIP %.3f ms, ours/Info-ZIP = %.2f\n",
                        step, reporter.seconds[ours] * 1e3, reporter.seconds[infozip] * 1e3,
                        reporter.seconds[ours] / reporter.seconds[infozip]);
    }
    benchmark::Shutdown();
    return 0;
}
