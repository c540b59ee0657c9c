// The program library filled from bank jobs as they end: a Get's drum slots, file
// and history entry; only the slots a Send cut short wrote; a library that cannot
// be opened, said once and never failing anything.
#include <gtest/gtest.h>
#include <vector>

#include "file/bank_history.h"
#include "library/job_recorder.h"
#include "tests/library/library_support.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scratch_folder.h"

namespace {

using namespace LibraryTest;
using Library::CJobRecorder;
using Library::DrumSlotKind;
using Library::LibraryResult;
using Library::ProgramPlaces;
using Library::ProgramRow;

class JobRecorderTest : public ::testing::Test {
protected:
    // The library where the window and the tool keep it, in the scratch folder.
    ProgramPlaces PlacesOf(Library::CLibrary& library, const SlotProgram& program) {
        ProgramRow row;
        ProgramPlaces places;
        EXPECT_EQ(library.FindProgram(program.Fingerprint(), row), LibraryResult::kOk);
        EXPECT_EQ(library.GetPlaces(row.id, places), LibraryResult::kOk);
        return places;
    }
    // Keeps `bank` in the history as a copy of `kind`.
    File::HistoryEntry Keep(const CBankSlots& bank, File::HistoryKind kind) {
        // The same scratch file is written anew on each call; the tests use the entry that the
        // history returns, not this file.
        const fs::path file = scratch.Path() / "kept.vx4_bank";
        EXPECT_TRUE(WriteBank(file, bank));
        File::HistoryEntry entry;
        EXPECT_EQ(history.Add(W(file), 2, kind, W(file), &entry), File::HistoryResult::kOk);
        return entry;
    }
    // At the file of the scratch folder, named, as the default folder differs on Windows.
    CJobRecorder Recorder() {
        // The messages end up in told, so a test can count them. The function holds a pointer to
        // the fixture, and the recorder therefore must not outlive the test.
        return CJobRecorder([this](const wxString& text) { told.push_back(text); }, W(libraryFile));
    }

    // Comes first because the members below take their paths from it, and members are initialised
    // in the order of declaration.
    BevraTest::CScratchFolder scratch{"job_recorder_test"};
    // Points the user's data folder into the scratch folder for the length of the test, so a
    // library of the person running it is not touched.
    BevraTest::CScopedEnv data{"XDG_DATA_HOME", W(scratch.Path() / "data")};
    const fs::path libraryFile = scratch.Path() / "data" / "bevra-manager" / "library.sqlite";
    File::CBankHistory history{W(scratch.Path() / "history"), File::HistoryLimits{}};
    std::vector<wxString> told;
};

TEST_F(JobRecorderTest, AGetRecordsEachProgramOnceWithItsDrumSlotsItsFileAndItsHistoryEntry) {
    // Program 1 in two slots of the bank.
    const CBankSlots bank = Bank({{0, 1}, {1, 2}, {4, 1}});
    const fs::path file = scratch.Path() / "gig.vx4_bank";
    ASSERT_TRUE(WriteBank(file, bank));
    JobOutcome get;
    get.kind = JobKind::kGet;
    get.result = JobResult::kCompleted;
    get.bank = 2;
    get.file = W(file);
    get.kept = Keep(bank, File::HistoryKind::kGet);
    // An id of 0 would make the later comparison of history entries meaningless, so the test ends
    // here if nothing was kept.
    ASSERT_NE(get.kept.id, 0);
    {
        // The block destroys the recorder before the test opens the same library file for itself.
        CJobRecorder recorder = Recorder();
        recorder.RecordJob(get, "Drum Out", &history);
        EXPECT_FALSE(recorder.Failed());
    }
    EXPECT_TRUE(told.empty());

    const auto library = OpenAt(libraryFile);
    ASSERT_TRUE(library);
    // Three filled slots but two different programs, since slots 0 and 4 hold the same content.
    // The content decides what is one program; the slots become its places.
    EXPECT_EQ(CountAll(*library), 2);
    const ProgramPlaces one = PlacesOf(*library, Numbered(1));
    // Program 1 has a place for each slot it was found in, in the drum, in the file and in the
    // history alike: 0 and then 4.
    ASSERT_EQ(one.drum.size(), 2u);
    EXPECT_EQ(one.drum[0].drum, "Drum Out");
    EXPECT_EQ(one.drum[0].bank, 2);
    EXPECT_EQ(one.drum[0].slot, 0);
    EXPECT_EQ(one.drum[0].kind, DrumSlotKind::kGet);
    EXPECT_EQ(one.drum[1].slot, 4);
    ASSERT_EQ(one.files.size(), 2u);
    EXPECT_EQ(one.files[0].path, W(file));
    EXPECT_EQ(one.files[0].slot, 0);
    EXPECT_EQ(one.files[1].slot, 4);
    ASSERT_EQ(one.history.size(), 2u);
    EXPECT_EQ(one.history[0].entry, get.kept.id);
    const ProgramPlaces two = PlacesOf(*library, Numbered(2));
    ASSERT_EQ(two.drum.size(), 1u);
    EXPECT_EQ(two.drum[0].slot, 1);
    EXPECT_EQ(two.files.size(), 1u);
    EXPECT_EQ(two.history.size(), 1u);
}

TEST_F(JobRecorderTest, ABankReadToLookAtIsRecordedAsComparedWithoutItsFile) {
    const fs::path file = scratch.Path() / "drum.vx4_bank";
    ASSERT_TRUE(WriteBank(file, Bank({{3, 1}})));
    JobOutcome read;
    read.kind = JobKind::kGet;
    read.result = JobResult::kCompleted;
    read.bank = 7;
    read.file = W(file);
    // This flag alone sets the job apart from an ordinary Get. The drum slot is then recorded as
    // kCompare, and the bank's file, though it exists, is left out.
    read.look = true;
    // The history may be null, in which case no history place is recorded. The temporary recorder
    // is gone at the end of the statement, before the library is opened below.
    Recorder().RecordJob(read, "Drum Out", nullptr);

    const auto library = OpenAt(libraryFile);
    ASSERT_TRUE(library);
    EXPECT_EQ(CountAll(*library), 1);
    const ProgramPlaces one = PlacesOf(*library, Numbered(1));
    ASSERT_EQ(one.drum.size(), 1u);
    EXPECT_EQ(one.drum[0].bank, 7);
    EXPECT_EQ(one.drum[0].slot, 3);
    EXPECT_EQ(one.drum[0].kind, DrumSlotKind::kCompare);
    EXPECT_TRUE(one.files.empty());
    EXPECT_TRUE(one.history.empty());
}

TEST_F(JobRecorderTest, ASendCutShortRecordsOnlyTheSlotsWrittenAndTheCopyKeptBefore) {
    JobOutcome send;
    send.kind = JobKind::kSend;
    send.result = JobResult::kCancelled;
    send.bank = 5;
    // Pairs of slot and program: the Send meant to write programs 1, 2 and 3 to slots 0, 1 and 2.
    send.sending = Bank({{0, 1}, {1, 2}, {2, 3}});
    send.programs = 3;
    // The slots that were finished before the cancel. They decide what is recorded, so program 3
    // in slot 2 is left out although it stands in sending.
    send.written = {0, 1};
    // The copy of what the drum held before, with program 7 in slot 0. It is recorded under the
    // history entry even though the job was cancelled.
    send.undo = Keep(Bank({{0, 7}}), File::HistoryKind::kBeforeSend);
    Recorder().RecordJob(send, "Drum Out", &history);
    EXPECT_TRUE(told.empty());

    const auto library = OpenAt(libraryFile);
    ASSERT_TRUE(library);
    // Programs 1 and 2 as written, 7 from the copy; 3 never reached the drum.
    EXPECT_EQ(CountAll(*library), 3);
    ProgramRow unsent;
    // A program that was never written must not get a row at all, not merely a row without places.
    EXPECT_EQ(library->FindProgram(Numbered(3).Fingerprint(), unsent), LibraryResult::kNotFound);
    const ProgramPlaces two = PlacesOf(*library, Numbered(2));
    ASSERT_EQ(two.drum.size(), 1u);
    EXPECT_EQ(two.drum[0].bank, 5);
    EXPECT_EQ(two.drum[0].slot, 1);
    EXPECT_EQ(two.drum[0].kind, DrumSlotKind::kSend);
    EXPECT_TRUE(two.files.empty());
    const ProgramPlaces before = PlacesOf(*library, Numbered(7));
    // Program 7 is known from the copy alone, so it has a history place but no drum slot.
    EXPECT_TRUE(before.drum.empty());
    ASSERT_EQ(before.history.size(), 1u);
    EXPECT_EQ(before.history[0].entry, send.undo.id);
    EXPECT_EQ(before.history[0].slot, 0);
}

TEST_F(JobRecorderTest, ALibraryThatCannotBeOpenedIsSaidOnceAndNothingIsRecorded) {
    // A folder where the library's file should be.
    fs::create_directories(libraryFile);
    const fs::path file = scratch.Path() / "gig.vx4_bank";
    ASSERT_TRUE(WriteBank(file, Bank({{0, 1}})));
    JobOutcome get;
    get.kind = JobKind::kGet;
    get.result = JobResult::kCompleted;
    get.bank = 0;
    get.file = W(file);
    CJobRecorder recorder = Recorder();
    // Three attempts through two different methods must give one message between them, so the
    // recorder has to remember that it failed. None of the calls returns or throws an error that
    // could disturb the job.
    recorder.RecordJob(get, "Drum Out", &history);
    recorder.RecordJob(get, "Drum Out", &history);
    recorder.RecordFile(W(file), Bank({{0, 1}}));
    EXPECT_TRUE(recorder.Failed());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].StartsWith("Warning: the program library was not updated: ")) << told[0];
    // The message has to contain the library's path, so that the user can tell which file is
    // meant.
    EXPECT_NE(told[0].Find(W(libraryFile)), wxNOT_FOUND) << told[0];
    // The recorder must not clear the obstacle away to make room for its own file.
    EXPECT_TRUE(fs::is_directory(libraryFile));
}

} // namespace
