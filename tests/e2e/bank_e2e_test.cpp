// A whole bank through the engine and its bank manager, without a window, against
// the drum emulator on the running MIDI service (JACK in CI): the way a front end
// other than the window drives the jobs.
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "emulator/program_memory.h"
#include "engine/engine.h"
#include "file/bank_history.h"
#include "harl/midi/stream.h"
#include "harl/port/port_midi.h"
#include "harl/ui/restore_offer.h"
#include "manager/manager.h"
#include "tests/e2e/emulator_process.h"
#include "tests/support/bank_files.h"
#include "tests/support/fake_progress.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/wait_for.h"

namespace {

using namespace std::chrono_literals;
using namespace BankTest;

bool Listed(const std::vector<wxString>& names, const std::string& name) {
    for (const wxString& listed : names)
        if (listed == wxString::FromUTF8(name.c_str()))
            return true;
    return false;
}

// The emulator's memory listing: "bank B slot SS <contents>" by bank and slot.
std::map<std::pair<int, int>, std::string> ReadListing(const fs::path& path) {
    std::map<std::pair<int, int>, std::string> slots;
    std::ifstream in(path);
    std::string bank, slot, contents;
    int b = 0, s = 0;
    while (in >> bank >> b >> slot >> s && std::getline(in, contents))
        slots[{b, s}] = contents;
    return slots;
}

// The link a Get and a Send go over: a clean one, and one that loses and
// damages frames as a loaded MIDI service or a cheap cable does.
struct LinkCase {
    const char* name;
    std::vector<std::string> faults;
};

class BankE2ELink : public ::testing::TestWithParam<LinkCase> {};

// The lines of the drum's log that say a fault struck, before and after the
// first program it was sent (the Send's first frame).
std::pair<size_t, size_t> FaultsAroundTheFirstProgramSent(const std::string& log) {
    std::istringstream lines(log);
    std::string line;
    bool sending = false;
    std::pair<size_t, size_t> faults{0, 0};
    while (std::getline(lines, line)) {
        sending = sending || line.rfind("recv F0 33 7F 7F 08 03 08 ", 0) == 0;
        if (line.rfind("fault ", 0) == 0)
            ++(sending ? faults.second : faults.first);
    }
    return faults;
}

TEST_P(BankE2ELink, GetBankThenSendItToAnotherBank) {
    const LinkCase& link = GetParam();
    BevraTest::CScratchFolder scratch("bank_e2e_test");
    const fs::path listing = scratch.Path() / "listing.txt";
    const fs::path archive = scratch.Path() / "e2e.vx4_bank";
    E2E::CEmulatorProcess emulator;
    std::vector<std::string> options = {"--seed", "7", "--listing", listing.string()};
    options.insert(options.end(), link.faults.begin(), link.faults.end());
    ASSERT_TRUE(emulator.Start(options)) << emulator.ReadLog();
    ASSERT_TRUE(BevraTest::WaitFor(
        "the emulator's ports in the device lists",
        [&] {
            return Listed(Harl::MIDI::GetInputNames(), emulator.GetInputDevice()) &&
                   Listed(Harl::MIDI::GetOutputNames(), emulator.GetOutputDevice());
        },
        10s));

    Harl::Port::CPortMIDI port;
    Harl::MIDI::CStreamNames names;
    names.inName = wxString::FromUTF8(emulator.GetInputDevice().c_str());
    names.outName = wxString::FromUTF8(emulator.GetOutputDevice().c_str());
    std::unique_ptr<Harl::MIDI::CStream> stream(Harl::MIDI::CreateStream(names, &port, -1));
    ASSERT_TRUE(stream->IsInputOpen() && stream->IsOutputOpen());
    port.SetStream(stream.get());
    EngineTest::CFakeProgress progress;
    {
        CEngine engine(&progress, &port);
        ASSERT_TRUE(BevraTest::WaitFor(
            "an accepted handshake", [&] { return engine.HasManager(); }, 15s))
            << progress.LastStatus();

        engine.GetManager()->GetBank(2, W(archive));
        ASSERT_TRUE(BevraTest::WaitFor(
            "the end of Get Bank", [&] { return progress.ended == 1; }, 120s));
        EXPECT_EQ(progress.LastStatus(), "Bank 3 saved to file e2e.");

        engine.GetManager()->SendBank(W(archive), 5);
        ASSERT_TRUE(BevraTest::WaitFor(
            "the end of Send Bank", [&] { return progress.ended == 2; }, 120s));
        EXPECT_EQ(progress.LastStatus(), "File e2e sent to Bank 6.");
        EXPECT_TRUE(progress.boxes.empty());
    }
    port.SetStream(nullptr);
    stream.reset();
    ASSERT_EQ(emulator.Stop(), 0);
    if (!link.faults.empty()) {
        const auto faults = FaultsAroundTheFirstProgramSent(emulator.ReadLog());
        EXPECT_GT(faults.first, 0u) << "a fault struck the Get";
        EXPECT_GT(faults.second, 0u) << "a fault struck the Send";
    }

    const auto memory = ReadListing(listing);
    ASSERT_EQ(memory.size(), 400u);
    const std::vector<std::string> entries = EntryNames(archive);
    ASSERT_FALSE(entries.empty());
    for (const std::string& entry : entries) {
        SCOPED_TRACE(entry);
        const int slot = std::stoi(entry.substr(8, 3));
        EXPECT_EQ(memory.at({6, slot}), memory.at({3, slot}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Links, BankE2ELink,
    ::testing::Values(LinkCase{"Clean", {}},
                      LinkCase{"Lossy",
                               {"--lose-requests", "5", "--lose-replies", "5", "--corrupt-replies",
                                "3", "--fault-seed", "5"}}),
    [](const ::testing::TestParamInfo<LinkCase>& each) { return std::string(each.param.name); });

// The manager's side of one emulator process: stream, port and an engine whose
// handshake has accepted the drum.
class CDrumLink {
public:
    CDrumLink(E2E::CEmulatorProcess& emulator, IProgress& progress) {
        names.inName = wxString::FromUTF8(emulator.GetInputDevice().c_str());
        names.outName = wxString::FromUTF8(emulator.GetOutputDevice().c_str());
        ready = BevraTest::WaitFor(
            "the emulator's ports in the device lists",
            [&] {
                return Listed(Harl::MIDI::GetInputNames(), emulator.GetInputDevice()) &&
                       Listed(Harl::MIDI::GetOutputNames(), emulator.GetOutputDevice());
            },
            10s);
        if (!ready)
            return;
        stream = Harl::MIDI::CreateStream(names, &port, -1);
        ready = stream->IsInputOpen() && stream->IsOutputOpen();
        if (!ready)
            return;
        port.SetStream(stream.get());
        engine = std::make_unique<CEngine>(&progress, &port);
        ready = BevraTest::WaitFor(
            "an accepted handshake", [&] { return engine->HasManager(); }, 15s);
    }
    ~CDrumLink() {
        engine.reset();
        port.SetStream(nullptr);
        stream.reset();
    }

    bool ready = false;
    Harl::MIDI::CStreamNames names;
    Harl::Port::CPortMIDI port;
    std::unique_ptr<Harl::MIDI::CStream> stream;
    std::unique_ptr<CEngine> engine;
};

// A loaded machine now and then refuses a new JACK client for a moment.
bool StartEmulator(E2E::CEmulatorProcess& emulator, const std::vector<std::string>& args) {
    for (int attempt = 0; attempt < 3; ++attempt)
        if (emulator.Start(args))
            return true;
    return false;
}

class CRecordedOffer : public IRestoreOffer {
public:
    void OfferRestore(const wxString&, const wxString& message, int32_t offeredBank,
                      long entryId) override {
        text = message;
        bank = offeredBank;
        id = entryId;
    }
    wxString text;
    int32_t bank = -1;
    long id = 0;
};

TEST(BankE2E, ASendCutShortByASilentDrumIsUndoneByRestore) {
    BevraTest::CScratchFolder scratch("bank_e2e_test");
    const fs::path saved = scratch.Path() / "memory";
    const fs::path listing = scratch.Path() / "listing.txt";
    const fs::path archive = scratch.Path() / "new.vx4_bank";

    // Bank 6 as seed 7 fills it; the archive overwrites every slot that holds a
    // program, one without data too (an empty slot cannot be emptied again by sending).
    Emulator::CProgramMemory original;
    original.Seed(7);
    fs::create_directories(scratch.Path() / "new");
    int programs = 0;
    for (int slot = 0; slot < 50; ++slot) {
        const Emulator::Program& program = original.Get(5, slot);
        if (!program.present)
            continue;
        char name[32];
        std::snprintf(name, sizeof name, "Program %03d.vx4p", slot);
        WriteProgram(scratch.Path() / "new" / name, slot,
                     ProgramData(30, static_cast<uint8_t>(slot)), 0x11);
        ++programs;
    }
    ASSERT_GT(programs, 10);
    ASSERT_TRUE(ZipFolder(scratch.Path() / "new", archive));

    File::CBankHistory history(W(scratch.Path() / "history"), File::HistoryLimits{});
    EngineTest::CFakeProgress progress;
    CRecordedOffer offer;
    {
        // Falls silent after the 50 requests of the copy and about 10 programs of the send.
        E2E::CEmulatorProcess emulator;
        ASSERT_TRUE(StartEmulator(
            emulator, {"--seed", "7", "--silent-after", "60", "--save", saved.string()}))
            << emulator.ReadLog();
        CDrumLink link(emulator, progress);
        ASSERT_TRUE(link.ready) << progress.LastStatus();
        link.engine->SetHistory(&history, &offer);
        link.engine->GetManager()->SendBank(W(archive), 5);
        ASSERT_TRUE(BevraTest::WaitFor(
            "the end of Send Bank", [&] { return progress.ended == 1; }, 120s));
        // How many programs went in before the silence depends on how many
        // requests a busy machine sent twice; the text says which.
        EXPECT_TRUE(progress.LastStatus().StartsWith("Send Bank failed: No reply from drum. "))
            << progress.LastStatus();
        EXPECT_TRUE(progress.LastStatus().Contains("written to Bank 6")) << progress.LastStatus();
        EXPECT_EQ(offer.text, progress.LastStatus());
        EXPECT_EQ(offer.bank, 5);
        ASSERT_NE(offer.id, 0);
        ASSERT_EQ(emulator.Stop(), 0);
    }
    // The drum again, holding what the cut-short send left.
    Emulator::CProgramMemory half;
    ASSERT_EQ(half.Load(saved.string()), "");
    int changed = 0;
    for (int slot = 0; slot < 50; ++slot)
        changed += half.Get(5, slot) == original.Get(5, slot) ? 0 : 1;
    EXPECT_GE(changed, 1);
    EXPECT_LE(changed, 10);

    E2E::CEmulatorProcess emulator;
    ASSERT_TRUE(
        StartEmulator(emulator, {"--programs", saved.string(), "--listing", listing.string()}))
        << emulator.ReadLog();
    {
        CDrumLink link(emulator, progress);
        ASSERT_TRUE(link.ready) << progress.LastStatus();
        link.engine->SetHistory(&history, &offer);
        ASSERT_TRUE(link.engine->RestoreBank(offer.id));
        ASSERT_TRUE(BevraTest::WaitFor(
            "the end of the restore", [&] { return progress.ended == 2; }, 120s));
        EXPECT_EQ(progress.LastStatus().Left(29), "Bank 6 restored as it was at ");
    }
    ASSERT_EQ(emulator.Stop(), 0);

    // Slot for slot, every bank is as seed 7 made it.
    const auto memory = ReadListing(listing);
    ASSERT_EQ(memory.size(), 400u);
    std::istringstream expected(original.Listing());
    std::string bank, slot, contents;
    int b = 0, s = 0, compared = 0;
    while (expected >> bank >> b >> slot >> s && std::getline(expected, contents)) {
        SCOPED_TRACE("bank " + std::to_string(b) + " slot " + std::to_string(s));
        EXPECT_EQ(memory.at({b, s}), contents);
        ++compared;
    }
    EXPECT_EQ(compared, 400);

    std::vector<File::HistoryEntry> entries;
    ASSERT_EQ(history.List(entries), File::HistoryResult::kOk);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].kind, File::HistoryKind::kBeforeRestore);
    EXPECT_EQ(entries[1].kind, File::HistoryKind::kBeforeSend);
}

} // namespace
