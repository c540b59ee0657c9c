/*
 * Checks how lost and returning MIDI ports are detected and put into words. A fake service stands
 * in for the system through CScopedService, and its device lists are swapped while a CPortMonitor
 * is polled. Poll is given the time as an argument, so seconds of behaviour are played through
 * without sleeping. The monitor must be made after the service is in place, and its answers are
 * compared with both the expected change and the number of listings made.
 */
#include "harl/midi/fake_service.h"
#include "harl/midi/port_watcher.h"
#include "harl/midi/stream.h"
#include "tests/support/midi_test_support.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace Harl::MIDI;
using namespace std::chrono_literals;
using MIDITest::CScopedService;

namespace {

// The two directions carry different names, so a mix-up of input and output would show in texts
// and lookups.
const std::vector<std::string> kDrumIn = {"Drum:MIDI Out"};
const std::vector<std::string> kDrumOut = {"Drum In:MIDI In"};

CStreamNames DrumNames() {
    CStreamNames names;
    names.inName = "Drum:MIDI Out";
    names.outName = "Drum In:MIDI In";
    return names;
}

using Change = CPortMonitor::Change;
// In order: how long a notice must settle, the least gap between listings, and the retry interval.
// A notice at 5300 ms after a listing at 5200 ms is thus served from 7200 ms on, not from 5600 ms.
const CPortMonitor::Timing kTiming{300ms, 2000ms, 3000ms};

TEST(PortTexts, NameTheFirstMissingDirection) {
    const CStreamNames names = DrumNames();
    // The flags are input, then output. With both missing only the input is named.
    EXPECT_EQ(NotAvailableText(names, {true, true}), "MIDI in Drum:MIDI Out is not available");
    EXPECT_EQ(NotAvailableText(names, {false, true}), "MIDI out Drum In:MIDI In is not available");
    EXPECT_EQ(WentAwayText(names, {false, true}), "MIDI out Drum In:MIDI In went away");
    EXPECT_EQ(WentAwayText(names, {true, false}), "MIDI in Drum:MIDI Out went away");
}

TEST(PortTexts, PlaceholdersNameNoDevice) {
    for (const char* name : {"", "<no name>", "<Disabled>"})
        EXPECT_FALSE(NamesADevice(name)) << name;
    EXPECT_TRUE(NamesADevice("Drum:MIDI Out"));
}

TEST(MissingOfStream, CountsOnlyNamesOfDevicesThatDidNotOpen) {
    CFakeService service(kDrumIn, {});
    CScopedService scope(service);
    CStreamNames names = DrumNames();
    std::unique_ptr<CStream> stream(CreateStream(names, nullptr, -1));
    // The service has no outputs, so the output name finds nothing and is counted. Once that name
    // is a placeholder, the closed output no longer counts as missing.
    EXPECT_EQ(MissingOf(*stream), (MissingPorts{false, true}));
    names.outName = "<Disabled>";
    stream = CreateStream(names, nullptr, -1);
    EXPECT_EQ(MissingOf(*stream), (MissingPorts{false, false}));
}

// The monitor's decisions over time, on a service that announces its ports and
// on one that must be polled.
TEST(PortMonitor, ListsOnlyWhenANoticeCameOrARetryIsDue) {
    struct Step {
        std::chrono::milliseconds at;
        bool busy;
        // Devices plugged just before the step; null leaves them.
        const std::vector<std::string>* inputs;
        // Set whenever inputs is set: the loop tests only inputs and then reads through both
        // pointers.
        const std::vector<std::string>* outputs;
        Change expected;
        int listings; // after the step
    };
    // The steps keep pointers to this list, so it has to live as long as the rows.
    const std::vector<std::string> none;
    struct Row {
        const char* description;
        bool notices;
        std::vector<Step> steps;
    };
    // In the first row the notice of 100 ms has settled by 450 ms, but the gap runs from the
    // start, so the listing comes at 2100 ms. With a port missing, the retry is due 3000 ms later,
    // at 5100 ms, and shows at 5200 ms. In the polling row an idle check waits for the transfer to
    // end, but once a port is missing a busy poll lists too: 3100 + 3000 gives 6100 ms.
    const Row rows[] = {
        {"notices: a port that goes is listed once the burst has settled, a gap apart",
         true,
         {{100ms, false, &kDrumIn, &none, Change::kNone, 0},
          {350ms, false, nullptr, nullptr, Change::kNone, 0},
          {450ms, false, nullptr, nullptr, Change::kNone, 0},
          {2100ms, false, nullptr, nullptr, Change::kVanished, 1},
          {3000ms, false, nullptr, nullptr, Change::kNone, 1},
          {5200ms, false, nullptr, nullptr, Change::kNone, 2},
          {5300ms, false, &kDrumIn, &kDrumOut, Change::kNone, 2},
          {5700ms, false, nullptr, nullptr, Change::kNone, 2},
          {7300ms, false, nullptr, nullptr, Change::kBack, 3}}},
        {"notices: nothing listed while nothing happens, busy or not",
         true,
         {{3500ms, false, nullptr, nullptr, Change::kNone, 0},
          {9000ms, true, nullptr, nullptr, Change::kNone, 0}}},
        {"notices: a port that goes during a transfer is listed at once",
         true,
         {{1000ms, true, &none, &kDrumOut, Change::kNone, 0},
          {1300ms, true, nullptr, nullptr, Change::kNone, 0},
          {2100ms, true, nullptr, nullptr, Change::kVanished, 1}}},
        {"polling: one listing per retry interval while idle, none while busy",
         false,
         {{2900ms, false, &kDrumIn, &none, Change::kNone, 0},
          {3000ms, true, nullptr, nullptr, Change::kNone, 0},
          {3100ms, false, nullptr, nullptr, Change::kVanished, 1},
          {6000ms, false, &kDrumIn, &kDrumOut, Change::kNone, 1},
          {6100ms, true, nullptr, nullptr, Change::kBack, 2},
          {9000ms, true, nullptr, nullptr, Change::kNone, 2}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.description);
        CFakeService service(kDrumIn, kDrumOut);
        // Must come before the monitor is made, since IsNotified is already settled right after
        // construction.
        service.GiveNotices(row.notices);
        CScopedService scope(service);
        const auto start = CPortMonitor::Clock::now();
        CPortMonitor monitor(DrumNames(), MissingPorts{}, kTiming);
        EXPECT_EQ(monitor.IsNotified(), row.notices);
        // Taken after construction, so that listings made while setting up are left out of the
        // comparison below.
        const int before = service.GetListingCount();
        for (const Step& step : row.steps) {
            SCOPED_TRACE(std::to_string(step.at.count()) + " ms");
            if (step.inputs != nullptr)
                service.SetDevices(*step.inputs, *step.outputs);
            EXPECT_EQ(monitor.Poll(step.busy, start + step.at), step.expected);
            EXPECT_EQ(monitor.GetListings(), step.listings);
        }
        // A listing is one count of each direction.
        EXPECT_EQ(service.GetListingCount() - before, 2 * monitor.GetListings());
    }
}

TEST(PortMonitor, MissingAtTheStartIsLookedForAndReportedBack) {
    CFakeService service({}, {});
    CScopedService scope(service);
    const auto start = CPortMonitor::Clock::now();
    // The monitor is told that both ports are missing, so the first retry lists at 3100 ms. The
    // devices set before 3500 ms wait for the gap, until 5100 ms.
    CPortMonitor monitor(DrumNames(), MissingPorts{true, true}, kTiming);
    EXPECT_EQ(monitor.Poll(false, start + 3100ms), Change::kNone);
    service.SetDevices(kDrumIn, {});
    EXPECT_EQ(monitor.Poll(false, start + 3500ms), Change::kNone);
    // This poll does list and finds the input, but one port back out of two is no change to
    // report; kBack waits for the last one.
    EXPECT_EQ(monitor.Poll(false, start + 5200ms), Change::kNone);
    EXPECT_EQ(monitor.GetMissing(), (MissingPorts{false, true}));
    service.SetDevices(kDrumIn, kDrumOut);
    EXPECT_EQ(monitor.Poll(false, start + 5300ms), Change::kNone);
    EXPECT_EQ(monitor.Poll(false, start + 7300ms), Change::kBack);
    EXPECT_FALSE(monitor.GetMissing().Any());
}

TEST(PortMonitor, TheWatcherGoesWithTheMonitor) {
    CFakeService service(kDrumIn, kDrumOut);
    CScopedService scope(service);
    {
        CPortMonitor monitor(DrumNames(), MissingPorts{});
        // The monitor registers one watcher with the service and must remove it when destroyed, or
        // the service would keep a watcher for a monitor that is gone.
        EXPECT_EQ(service.GetWatcherCount(), 1);
    }
    EXPECT_EQ(service.GetWatcherCount(), 0);
}

} // namespace
