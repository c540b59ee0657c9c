// The window's MIDI connection over the in-memory MIDI service: stored ports,
// the setup dialog, and a port that never reaches a closed stream.
#include <gtest/gtest.h>
#include <vector>
#include <wx/config.h>

#include "app/midi_connection.h"
#include "engine/engine.h"
#include "harl/midi/fake_service.h"
#include "harl/port/midi_settings.h"
#include "harl/port/port_midi.h"
#include "harl/port/stream_factory.h"
#include "pexa/port/bitstream.h"
#include "tests/support/ctrl_frames.h"
#include "tests/support/fake_progress.h"
#include "tests/support/modal_dialog.h"
#include "tests/support/wait_for.h"

namespace {

using Harl::MIDI::CFakeService;

// Each test gets a fresh in-memory service with two inputs and two outputs of the same names, so a
// port's index in its list (Drum A 0, Drum B 1) tells which one was opened.
class MidiConnectionTest : public ::testing::Test {
protected:
    MidiConnectionTest() : service({"Drum A", "Drum B"}, {"Drum A", "Drum B"}) {
        Harl::MIDI::SetMIDIService(&service);
    }
    // The destructor body runs before the member service is destroyed, so the global pointer is
    // cleared while its target still exists.
    ~MidiConnectionTest() override { Harl::MIDI::SetMIDIService(nullptr); }

    // Writes the names to the configuration, where OpenStored finds them; it has to run before
    // OpenStored, because the connection is given no names directly.
    static void StorePorts(const wxString& in, const wxString& out) {
        Harl::Port::CMIDISettings settings;
        settings.inName = in;
        settings.outName = out;
        settings.Save();
    }

    CFakeService service;
};

TEST_F(MidiConnectionTest, OpensTheStoredPortsAndAttachesThePort) {
    // Input and output differ on purpose: Drum B gives input 1 and Drum A gives output 0, so
    // mixed-up directions would fail the two index checks below.
    StorePorts("Drum B", "Drum A");
    MidiConnection midi(Harl::Port::CStreamFactory::Get());
    EXPECT_EQ(midi.GetPort()->GetStream(), nullptr) << "no stream before opening";
    midi.OpenStored();
    ASSERT_TRUE(midi.IsOpen());
    EXPECT_EQ(midi.GetPort()->GetStream(), midi.GetStream());
    EXPECT_EQ(service.GetOpenedInput(), 1);
    EXPECT_EQ(service.GetOpenedOutput(), 0);
}

TEST_F(MidiConnectionTest, StoredNamesWithoutDevicesLeaveItClosed) {
    // Neither list of the service has a device of this name, so opening finds nothing and must end
    // closed instead of falling back to another port.
    StorePorts("<no name>", "<no name>");
    MidiConnection midi(Harl::Port::CStreamFactory::Get());
    midi.OpenStored();
    EXPECT_FALSE(midi.IsOpen());
}

TEST_F(MidiConnectionTest, PortHasNoStreamWhileTheSetupDialogIsOpen) {
    StorePorts("Drum A", "Drum A");
    MidiConnection midi(Harl::Port::CStreamFactory::Get());
    midi.OpenStored();
    ASSERT_TRUE(midi.IsOpen());

    // The lambda stands in for the user: it runs while Setup is still waiting for its modal
    // dialog, so its checks see the connection in the middle of the setup. The id it returns is
    // the dialog's answer.
    wxTEST_DIALOG(midi.Setup(), BevraTest::CAnswerDialog<>([&](wxDialog*) {
                      EXPECT_EQ(midi.GetPort()->GetStream(), nullptr);
                      EXPECT_EQ(midi.GetStream(), nullptr) << "old stream already closed";
                      uint8_t frame[] = {0xF0, 0x33, 0x7F, 0x7F, 0x07, 0x00, 0x02, 0x3A, 0xF7};
                      Pexa::Port::CBitStream stream(frame, sizeof frame * 8);
                      // The position goes to the end, bit 72 for these 9 bytes, as if the frame
                      // had just been written. Without a stream to carry it, Send has to return
                      // -1.
                      stream.SetPosition(sizeof frame * 8);
                      EXPECT_EQ(midi.GetPort()->Send(nullptr, stream), -1);
                      return wxID_CANCEL;
                  }));
    // Cancelled: the stored ports are open again and the port uses them.
    ASSERT_TRUE(midi.IsOpen());
    EXPECT_EQ(midi.GetPort()->GetStream(), midi.GetStream());
    // The frame refused during the dialog must not be queued and delivered after the ports reopen.
    EXPECT_TRUE(service.GetSent().empty());
}

TEST_F(MidiConnectionTest, AReplyDuringSetupMakesTheEngineSendNothing) {
    StorePorts("Drum A", "Drum A");
    MidiConnection midi(Harl::Port::CStreamFactory::Get());
    midi.OpenStored();
    EngineTest::CFakeProgress progress;
    // The engine borrows the port from midi and is declared after it, so it is destroyed first and
    // the port outlives it.
    CEngine engine(&progress, midi.GetPort());
    // This one query is the baseline: later checks expect the count to stay at 1.
    ASSERT_TRUE(BevraTest::WaitFor("service.GetSent().size() == 1", [&] {
        return service.GetSent().size() == 1;
    })) << "the first query went out";

    wxTEST_DIALOG(midi.Setup(), BevraTest::CAnswerDialog<>([&](wxDialog*) {
                      // The drum's answer is handled while the dialog is up:
                      // the engine asks for the protocol list into the void.
                      CtrlTest::Bytes reply = CtrlTest::RpyVersionSpec(0, 1, 2);
                      Pexa::Port::CBitStream stream(reply.data(), uint32_t(reply.size() * 8));
                      midi.GetPort()->Receive(stream);
                      EXPECT_EQ(engine.GetCtrl().GetState(), Protocol::CCtrl::kAwaitProtocols);
                      // Events run for a moment so that a send put off to the event loop would
                      // also show up in the count.
                      BevraTest::RunEventsFor(std::chrono::milliseconds(20));
                      EXPECT_EQ(service.GetSent().size(), 1u);
                      return wxID_CANCEL;
                  }));
    // Once the ports are back, the lost request may be sent again: that is
    // the handshake going on, not a frame sent during the setup.
    EXPECT_EQ(service.GetSent().size(), 1u);
}

TEST_F(MidiConnectionTest, SetupOpensAndStoresTheChosenPorts) {
    StorePorts("Drum A", "Drum A");
    MidiConnection midi(Harl::Port::CStreamFactory::Get());
    midi.OpenStored();

    wxTEST_DIALOG(midi.Setup(), BevraTest::CAnswerDialog<>([](wxDialog* dialog) {
                      return BevraTest::ChoosePorts(dialog, "Drum B", "<Disabled>");
                  }));
    // An open input is enough for IsOpen to be true; the disabled output is checked separately
    // through the stream.
    ASSERT_TRUE(midi.IsOpen()) << "input open, output disabled";
    EXPECT_EQ(midi.GetPort()->GetStream(), midi.GetStream());
    EXPECT_EQ(service.GetOpenedInput(), 1);
    EXPECT_FALSE(midi.GetStream()->IsOutputOpen());
    // A new settings object loads from the configuration, so the names checked are those Setup
    // saved and not values left in memory.
    Harl::Port::CMIDISettings stored;
    stored.Load();
    EXPECT_EQ(stored.inName, "Drum B");
    EXPECT_EQ(stored.outName, "<Disabled>");
}

} // namespace
