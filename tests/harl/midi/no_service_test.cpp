// With no MIDI service at all: no JACK server answers (the test names a jackd
// server and a PipeWire runtime folder that do not exist) and no ALSA
// sequencer exists.
#include "harl/midi/rtmidi_service.h"
#include "harl/midi/stream.h"
#include "harl/midi/ui/dlg_midi.h"
#include "harl/port/port_midi.h"
#include "harl/port/stream_factory.h"
#include "tests/support/midi_test_support.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/stattext.h>

using namespace Harl::MIDI;

namespace {

// Tests in this fixture run only where the ALSA sequencer device file is absent, each starting
// with no MIDI API chosen through the environment.
class NoService : public ::testing::Test {
protected:
    void SetUp() override {
        // F_OK asks only whether the file exists, so a sequencer that this user may not open also
        // skips the test. GTEST_SKIP returns from SetUp and the test body does not run.
        if (access("/dev/snd/seq", F_OK) == 0)
            GTEST_SKIP() << "this machine has an ALSA sequencer";
        // The variable may come in from the shell that started the test; the default search is
        // wanted here, not one forced API.
        unsetenv(kMIDIApiVariable);
    }
};

TEST_F(NoService, ListsNoDevicesAndStaysQuiet) {
    CRtMidiService service;
    // Only what the MIDI libraries print themselves counts here.
    wxLogNull ownDiagnostics;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(service.GetApiName(), "");
    EXPECT_EQ(service.GetInputCount(), 0u);
    EXPECT_EQ(service.GetOutputCount(), 0u);
    EXPECT_EQ(service.GetInputName(0), "");
    // This ends the capture: the four queries above must leave stderr silent, while the lookups
    // below are checked for their results only.
    const std::string noise = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(noise, "");
    EXPECT_TRUE(GetInputNames().empty());
    EXPECT_TRUE(GetOutputNames().empty());
    EXPECT_EQ(FindInputDevice("system:midi_capture_1"), -1);
}

TEST_F(NoService, ForcedApiThatDoesNotOpenGivesNoService) {
    // Two real API names and an unknown one must end alike. The service is made inside the loop,
    // after setenv, so each one starts with its own value in place.
    for (const char* api : {"jack", "alsa", "no such api"}) {
        setenv(kMIDIApiVariable, api, 1);
        CRtMidiService service;
        EXPECT_EQ(service.GetApiName(), "") << api;
        EXPECT_EQ(service.GetInputCount(), 0u) << api;
    }
    unsetenv(kMIDIApiVariable);
}

// What the callbacks reach should a service answer after all.
class CIgnoredInput : public IMIDIIn {
    void OnOpen() override {}
    void OnClose() override {}
    void OnData(uint8_t, uint8_t, uint8_t, uint32_t) override {}
    void OnMoreData(uint8_t, uint8_t, uint8_t, uint32_t) override {}
    void OnError(uint8_t, uint8_t, uint8_t, uint32_t) override {}
    void OnLongData(CMIDIBuffer*, uint32_t) override {}
    void OnLongError(CMIDIBuffer*, uint32_t) override {}
};

class CIgnoredOutput : public IMIDIOut {
    void OnClose() override {}
    void OnDone(CMIDIBuffer*) override {}
    void OnOpen() override {}
    void OnPositionCB(CMIDIBuffer*, uintptr_t) override {}
};

TEST_F(NoService, StreamIsMadeButOpensNothing) {
    CRtMidiService service;
    // Declared before the handles, so these receivers are destroyed after them and a handle never
    // outlives the object its callback was given.
    CIgnoredInput inputCalls;
    CIgnoredOutput outputCalls;
    std::unique_ptr<IMIDIInHandle> input;
    std::unique_ptr<IMIDIOutHandle> output;
    // Any result but 0 is a refusal, and the handle passed in must then stay empty.
    EXPECT_NE(service.OpenInput(0, &MIDIInCallback, static_cast<IMIDIIn*>(&inputCalls), input), 0u);
    EXPECT_NE(service.OpenOutput(0, &MIDIOutCallback, static_cast<IMIDIOut*>(&outputCalls), output),
              0u);
    EXPECT_FALSE(input);
    EXPECT_FALSE(output);

    Harl::Port::CPortMIDI port;
    // The test owns the returned stream. The port is declared first and therefore outlives both
    // streams that were given its address.
    std::unique_ptr<CStream> stream(Harl::Port::CStreamFactory::Get().OpenStream(&port, -1));
    ASSERT_TRUE(stream);
    EXPECT_FALSE(stream->IsOpen());
    CStreamNames names;
    names.inName = "Drum";
    names.outName = "Drum";
    std::unique_ptr<CStream> named(CreateStream(names, &port, -1));
    ASSERT_TRUE(named);
    EXPECT_FALSE(named->IsOpen());
    const auto frame = MIDITest::MakeSysEx(9);
    // The message itself is well formed, so -1 comes from the closed output and not from the
    // bytes.
    EXPECT_EQ(named->SendSysEx(CSysExMsg(frame.data(), frame.size())), -1);
}

TEST_F(NoService, SetupDialogShowsOnlyDisabled) {
    CDlgMIDI dialog(nullptr);
    for (int id : {CDlgMIDI::ID_INPUTS, CDlgMIDI::ID_OUTPUTS}) {
        auto* list = dynamic_cast<wxListBox*>(dialog.FindWindow(id));
        ASSERT_NE(list, nullptr);
        // ASSERT leaves the test here if the count is wrong, so the row read next is sure to
        // exist.
        ASSERT_EQ(list->GetCount(), 1u) << id;
        EXPECT_EQ(list->GetString(0), "<Disabled>") << id;
    }
    bool said = false;
    for (wxWindow* child : dialog.GetChildren()) {
        auto* text = dynamic_cast<wxStaticText*>(child);
        // The cast gives null for children that are not static texts; one match among the direct
        // children is enough.
        said = said || (text != nullptr && text->GetLabel() == CDlgMIDI::kNoDevices);
    }
    EXPECT_TRUE(said) << "the dialog says that no device was found";
}

} // namespace
