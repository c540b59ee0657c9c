// A whole bank through the engine and its bank manager, without a window, against
// the drum emulator on the running MIDI service (JACK in CI): the way a front end
// other than the window drives the jobs.
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "harl/midi/stream.h"
#include "harl/port/port_midi.h"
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

TEST(BankE2E, GetBankThenSendItToAnotherBank) {
    BevraTest::CScratchFolder scratch("bank_e2e_test");
    const fs::path listing = scratch.Path() / "listing.txt";
    const fs::path archive = scratch.Path() / "e2e.vx4_bank";
    E2E::CEmulatorProcess emulator;
    ASSERT_TRUE(emulator.Start({"--seed", "7", "--listing", listing.string()}))
        << emulator.ReadLog();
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
        CEngine engine(&progress, &port, "");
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

} // namespace
