/*
 * Checks how the names that a MIDI service reports become the names shown to the user. The first
 * test covers the removal of ALSA's client and port numbers alone; the second covers the whole
 * list, in which suffixes are removed, the program's own ports are left out and equal names are
 * numbered. Both run through tables of plain values, so no MIDI service is needed.
 */
#include "harl/midi/device_names.h"

#include <gtest/gtest.h>

using Harl::MIDI::DeviceName;
using Harl::MIDI::MakeDeviceNames;
using Harl::MIDI::NameSuffix;
using Harl::MIDI::StripClientPortNumbers;

namespace {

struct StripCase {
    const char* description;
    const char* input;
    const char* expected;
};

TEST(DeviceNames, StripsOnlyTrailingClientPortNumbers) {
    // The suffix is a space, digits, a colon and digits at the very end. If any part is missing
    // the name stays whole, and "20:0" alone stays too, so that no name becomes empty.
    const StripCase cases[] = {
        {"ALSA name", "Bevra:Bevra MIDI 1 20:0", "Bevra:Bevra MIDI 1"},
        {"large numbers", "USB Midi:USB Midi MIDI 1 128:15", "USB Midi:USB Midi MIDI 1"},
        {"JACK name stays", "a2j:Bevra [20] (capture): MIDI 1", "a2j:Bevra [20] (capture): MIDI 1"},
        {"no space before numbers", "Thing:Port20:0", "Thing:Port20:0"},
        {"port number missing", "Thing:Port 20:", "Thing:Port 20:"},
        {"client number missing", "Thing:Port :0", "Thing:Port :0"},
        {"only numbers", "20:0", "20:0"},
        {"empty", "", ""},
    };
    for (const StripCase& row : cases)
        EXPECT_EQ(StripClientPortNumbers(row.input), row.expected) << row.description;
}

// The position of a name in serviceNames is its index at the service, and an expected device has
// to carry that index even if ports before it were left out.
struct ListCase {
    const char* description;
    std::vector<std::string> serviceNames;
    NameSuffix suffix;
    std::vector<DeviceName> expected;
};

TEST(DeviceNames, ListsStableDistinctNamesWithoutOwnPorts) {
    // Names are compared after the suffix is gone, which is what makes twins. In the row on the
    // device's own index, "Drum 5 0" at index 0 becomes "Drum 5"; "Drum 5" at index 1 does not end
    // in 1, so it stays and gets #2; "Drum 12" at index 2 stays, as its 2 has no space before it.
    const ListCase cases[] = {
        {"ALSA twins told apart in order",
         {"Drum:Drum MIDI 1 20:0", "Drum:Drum MIDI 1 24:0", "Drum:Drum MIDI 1 28:0"},
         NameSuffix::kClientPort,
         {{0, "Drum:Drum MIDI 1"}, {1, "Drum:Drum MIDI 1 #2"}, {2, "Drum:Drum MIDI 1 #3"}}},
        {"own ports left out, indices kept",
         {"Bevra Manager Out:Bevra Manager Out 129:0", "Drum:Drum MIDI 1 20:0",
          "Bevra Manager In-01:Bevra Manager In"},
         NameSuffix::kClientPort,
         {{1, "Drum:Drum MIDI 1"}}},
        {"JACK names kept whole",
         {"system:midi_capture_1", "Drum:out"},
         NameSuffix::kNone,
         {{0, "system:midi_capture_1"}, {1, "Drum:out"}}},
        {"other letter case is another name",
         {"drum:out 20:0", "Drum:out 21:0"},
         NameSuffix::kClientPort,
         {{0, "drum:out"}, {1, "Drum:out"}}},
        {"a client named like ours but longer is listed",
         {"Bevra Manager Input:x"},
         NameSuffix::kNone,
         {{0, "Bevra Manager Input:x"}}},
        {"WinMM index suffixes stripped, twins told apart",
         {"Bevra Drum 0", "Other 1", "Bevra Drum 2"},
         NameSuffix::kDeviceIndex,
         {{0, "Bevra Drum"}, {1, "Other"}, {2, "Bevra Drum #2"}}},
        {"only the device's own index is a WinMM suffix",
         {"Drum 5 0", "Drum 5", "Drum 12"},
         NameSuffix::kDeviceIndex,
         {{0, "Drum 5"}, {1, "Drum 5 #2"}, {2, "Drum 12"}}},
        {"no devices", {}, NameSuffix::kClientPort, {}},
    };
    for (const ListCase& row : cases) {
        const std::vector<DeviceName> got = MakeDeviceNames(row.serviceNames, row.suffix);
        // Ends the test on a wrong count, as the loop below indexes both lists.
        ASSERT_EQ(got.size(), row.expected.size()) << row.description;
        for (size_t index = 0; index < got.size(); ++index) {
            EXPECT_EQ(got[index].serviceIndex, row.expected[index].serviceIndex) << row.description;
            EXPECT_EQ(got[index].name, row.expected[index].name) << row.description;
        }
    }
}

} // namespace
