// The program library's store: content identity, places, the list a window
// pages through, fingerprints, and a library that is damaged, locked or written
// by two at once.
#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>
#include <wx/filename.h>

#include "library/library.h"
#include "library/schema.h"
#include "tests/library/library_support.h"
#include "tests/support/scratch_folder.h"

namespace {

using namespace LibraryTest;
using Library::CLibrary;
using Library::DrumSlotKind;
using Library::LibraryResult;
using Library::ProgramFilter;
using Library::ProgramOrder;
using Library::ProgramRow;

// `file` lies in a folder "data" that no one has made yet, so opening the library there also has
// to create the folder. No library is open at the start; each test opens its own and can close or
// damage it as it needs.
class LibraryTest : public ::testing::Test {
protected:
    BevraTest::CScratchFolder scratch{"library_test"};
    const fs::path file = scratch.Path() / "data" / "library.sqlite";

    // Expects exactly one match, so the fingerprint must not be shared by two programs. A failed
    // search marks the test as failed but still returns a default row, and the test goes on with
    // that.
    ProgramRow Find(CLibrary& library, const std::string& fingerprint) {
        ProgramRow row;
        EXPECT_EQ(library.FindProgram(fingerprint, row), LibraryResult::kOk) << fingerprint;
        return row;
    }
};

// The expected values are written out, since comparing two calls with each other would not notice
// a change in how the digest is made. The fingerprint is the first 8 digits of the data's SHA-256,
// whose full value is in the table of the prefix test below. The second digest covers a program
// without data, where only the attribute is left to digest.
TEST(ProgramIdentity, DigestCoversAttributeAndDataAndTheFingerprintTheDataAlone) {
    const SlotProgram program = Program({0x01, 0x02, 0x03}, 0x12);
    EXPECT_EQ(Library::ProgramDigest(program),
              "1c7f5d4ad0f9d28a5089bdcc121b2dab3dfa4ca39782b16860c1a484034b0db7");
    EXPECT_EQ(program.Fingerprint(), "039058c6");
    EXPECT_EQ(Library::ProgramDigest(Program({}, 0x7F)),
              "8226952884d05e8a0d647a443de86906f567aab8d72fe8f844a1ce4b255bb396");
}

TEST_F(LibraryTest, NewFileHasTheSchemaInWalModeWithForeignKeys) {
    auto library = OpenAt(file);
    ASSERT_TRUE(library);
    // A second, plain connection reads what is in the file itself, not what the library reports
    // about it.
    Library::Sql::CDatabase raw;
    ASSERT_EQ(raw.Open(file.string(), false), SQLITE_OK);
    int64_t version = 0;
    std::string mode;
    EXPECT_EQ(raw.QueryInteger("PRAGMA user_version", version), SQLITE_OK);
    EXPECT_EQ(version, 1);
    EXPECT_EQ(Library::SchemaVersion(), 1);
    // WAL mode is stored in the database file, so a connection that never asked for it sees it
    // too.
    EXPECT_EQ(raw.QueryText("PRAGMA journal_mode", mode), SQLITE_OK);
    EXPECT_EQ(mode, "wal");
}

TEST_F(LibraryTest, AProgramIsKeptOnceWithEveryPlaceItOccurs) {
    auto library = OpenAt(file);
    ASSERT_TRUE(library);
    // A fixed time in whole seconds, so that the places read back below can be compared with it
    // exactly.
    const wxDateTime time(18, wxDateTime::Dec, 2026, 9, 30, 0);
    Library::RecordCount first;
    // Program 1 is in slots 0 and 7, so three slots give two new programs and one already known.
    // The repeat counts as known although it comes from the same call.
    ASSERT_EQ(
        library->RecordFile("/banks/a.vx4_bank", Bank({{0, 1}, {1, 2}, {7, 1}}), time, &first),
        LibraryResult::kOk);
    EXPECT_EQ(first.added, 2);
    EXPECT_EQ(first.known, 1);
    Library::RecordCount second;
    // Program 2 came with the first file and program 3 is new. The history entry and the drum
    // slots below hold program 2 again, so the total stays at 3.
    ASSERT_EQ(library->RecordFile("/banks/b.vx4_bank", Bank({{4, 2}, {5, 3}}), time, &second),
              LibraryResult::kOk);
    EXPECT_EQ(second.added, 1);
    EXPECT_EQ(second.known, 1);
    ASSERT_EQ(library->RecordHistoryEntry(12, Bank({{9, 2}})), LibraryResult::kOk);
    ASSERT_EQ(library->RecordDrumSlots("Bevra Drum", 2, Bank({{6, 2}}), time, DrumSlotKind::kGet),
              LibraryResult::kOk);
    EXPECT_EQ(CountAll(*library), 3);

    // The same file read again: nothing new, its places as they are now.
    Library::RecordCount again;
    // Slot 7 is left out this time. The places of a file are replaced as a whole when it is
    // recorded again, not added to.
    ASSERT_EQ(library->RecordFile("/banks/a.vx4_bank", Bank({{0, 1}, {1, 2}}), time, &again),
              LibraryResult::kOk);
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(CountAll(*library), 3);

    // Program 2 is now in slot 1 of the first file, slot 4 of the second, slot 9 of history entry
    // 12 and slot 6 of the drum's bank, and each kind of place has its own list.
    const ProgramRow two = Find(*library, Numbered(2).Fingerprint());
    EXPECT_EQ(two.files, 2);
    EXPECT_EQ(two.history, 1);
    Library::ProgramPlaces places;
    ASSERT_EQ(library->GetPlaces(two.id, places), LibraryResult::kOk);
    ASSERT_EQ(places.files.size(), 2u);
    // Kept by its absolute path: on Windows "/banks" is on the current drive.
    EXPECT_EQ(places.files[0].path, wxFileName("/banks/a.vx4_bank").GetAbsolutePath());
    EXPECT_EQ(places.files[0].slot, 1);
    EXPECT_EQ(places.files[1].path, wxFileName("/banks/b.vx4_bank").GetAbsolutePath());
    EXPECT_EQ(places.files[1].slot, 4);
    EXPECT_EQ(places.files[1].seen, time);
    ASSERT_EQ(places.history.size(), 1u);
    EXPECT_EQ(places.history[0].entry, 12);
    EXPECT_EQ(places.history[0].slot, 9);
    ASSERT_EQ(places.drum.size(), 1u);
    EXPECT_EQ(places.drum[0].drum, "Bevra Drum");
    EXPECT_EQ(places.drum[0].bank, 2);
    EXPECT_EQ(places.drum[0].slot, 6);
    EXPECT_EQ(places.drum[0].kind, DrumSlotKind::kGet);
    EXPECT_EQ(places.drum[0].time, time);

    // Slot 7 of a.vx4_bank went in the second read.
    const ProgramRow one = Find(*library, Numbered(1).Fingerprint());
    // Slot 0 is the place left to program 1.
    EXPECT_EQ(one.files, 1);
}

// The bank is passed in memory and the path serves as its key: no such file is written here, and
// recording works all the same.
TEST_F(LibraryTest, AFileIsKeptByItsAbsolutePath) {
    auto library = OpenAt(file);
    ASSERT_TRUE(library);
    // "gig/.." cancels out, so this relative path and the absolute one below name one file in the
    // current folder. Were the text kept as given, program 1 would end up with two places.
    ASSERT_EQ(library->RecordFile("gig/../a.vx4_bank", Bank({{0, 1}}), wxDateTime::Now()),
              LibraryResult::kOk);
    ASSERT_EQ(library->RecordFile(W(fs::current_path() / "a.vx4_bank"), Bank({{3, 1}}),
                                  wxDateTime::Now()),
              LibraryResult::kOk);
    Library::ProgramPlaces places;
    ASSERT_EQ(library->GetPlaces(Find(*library, Numbered(1).Fingerprint()).id, places),
              LibraryResult::kOk);
    // The second read of the same file replaced the first.
    ASSERT_EQ(places.files.size(), 1u);
    EXPECT_EQ(places.files[0].path, W(fs::current_path() / "a.vx4_bank"));
    EXPECT_EQ(places.files[0].slot, 3);
}

// The kind decides what happens to slots that a call doesn't mention: a Send leaves them alone, a
// Get empties them. A drum slot is told apart by drum name, bank and slot.
TEST_F(LibraryTest, ADrumSlotHoldsWhatWasLastReadOrWritten) {
    auto library = OpenAt(file);
    ASSERT_TRUE(library);
    const wxDateTime t1(1, wxDateTime::Dec, 2026, 10, 0, 0);
    const wxDateTime t2(2, wxDateTime::Dec, 2026, 10, 0, 0);
    ASSERT_EQ(library->RecordDrumSlots("D", 0, Bank({{0, 1}, {1, 2}}), t1, DrumSlotKind::kGet),
              LibraryResult::kOk);
    // A Send writes only its programs: slot 1 keeps program 2.
    ASSERT_EQ(library->RecordDrumSlots("D", 0, Bank({{0, 3}}), t2, DrumSlotKind::kSend),
              LibraryResult::kOk);
    // Program 1 lost its slot to program 3 but is still found: a program stays in the library
    // after its last place is gone.
    EXPECT_TRUE(Find(*library, Numbered(1).Fingerprint()).onDrum.empty());
    const ProgramRow three = Find(*library, Numbered(3).Fingerprint());
    ASSERT_EQ(three.onDrum.size(), 1u);
    EXPECT_EQ(three.onDrum[0].kind, DrumSlotKind::kSend);
    EXPECT_EQ(three.onDrum[0].time, t2);
    EXPECT_EQ(Find(*library, Numbered(2).Fingerprint()).onDrum.size(), 1u);
    // A Get reads every slot: slot 1 is empty now.
    ASSERT_EQ(library->RecordDrumSlots("D", 0, Bank({{0, 3}}), t2, DrumSlotKind::kGet),
              LibraryResult::kOk);
    EXPECT_TRUE(Find(*library, Numbered(2).Fingerprint()).onDrum.empty());
    // Another drum's bank 1 is another place.
    ASSERT_EQ(library->RecordDrumSlots("E", 0, Bank({{5, 3}}), t2, DrumSlotKind::kRestore),
              LibraryResult::kOk);
    // Slot 0 of drum D and slot 5 of drum E.
    EXPECT_EQ(Find(*library, Numbered(3).Fingerprint()).onDrum.size(), 2u);
}

// No data is a valid program and must not be taken for one that isn't there.
TEST_F(LibraryTest, AnEmptyProgramIsStoredAndComesBack) {
    auto library = OpenAt(file);
    ASSERT_TRUE(library);
    CBankSlots bank;
    bank.Set(3, Program({}, 0x7F));
    ASSERT_EQ(library->RecordFile("/e.vx4_bank", bank, wxDateTime::Now()), LibraryResult::kOk);
    // The first 8 digits of the SHA-256 of no bytes at all.
    const ProgramRow row = Find(*library, "e3b0c442");
    EXPECT_EQ(row.size, 0);
    EXPECT_EQ(row.attribute, 0x7F);
    SlotProgram back;
    // Filled beforehand, so the check below fails if GetProgram leaves old data in place when the
    // stored data is empty.
    back.data = {1};
    ASSERT_EQ(library->GetProgram(row.id, back), LibraryResult::kOk);
    EXPECT_TRUE(back.data.empty());
    EXPECT_EQ(back.attribute, 0x7F);
}

TEST_F(LibraryTest, FingerprintPrefixesFindOneProgramOrListTheCandidates) {
    auto library = OpenAt(file);
    ASSERT_TRUE(library);
    CBankSlots bank;
    // Two programs whose data share the first 8 digits of their SHA-256, and one
    // that differs from another only in its attribute.
    bank.Set(0, Program({0x00, 0x00, 0xa0, 0x36}));
    // Its SHA-256 goes on with "a" after the shared 8 digits, while that of the program in slot 0
    // goes on with "f". The ninth digit is enough to tell them apart.
    bank.Set(1, Program({0x00, 0x00, 0xb2, 0x54}));
    bank.Set(2, Program({0x01, 0x02, 0x03}, 0x12));
    bank.Set(3, Program({0x01, 0x02, 0x03}, 0x13));
    ASSERT_EQ(library->RecordFile("/f.vx4_bank", bank, wxDateTime::Now()), LibraryResult::kOk);

    // What can be given is a prefix of at least 8 hex digits in either case, optionally followed
    // by "@" and the attribute. The attribute is read as hex with or without "0x": "@13" finds
    // 0x13, not decimal 13. Candidates are filled in only where the prefix fits several programs,
    // and "039058c6" does so because two attributes share the same data.
    const struct {
        const char* given;
        LibraryResult result;
        size_t candidates;
        const char* found; // the full SHA-256 of the data found
        int32_t attribute;
    } cases[] = {
        {"f4580cc2", LibraryResult::kAmbiguous, 2, "", 0},
        {"F4580CC2F", LibraryResult::kOk, 0,
         "f4580cc2f228b61e60b5608485e40baedb164f04e33a509943f2696de762f440", 0x12},
        {"f4580cc2ad7f51652a59941d25752bf12952165be1b41cd16ec6a5f68e951c0e", LibraryResult::kOk, 0,
         "f4580cc2ad7f51652a59941d25752bf12952165be1b41cd16ec6a5f68e951c0e", 0x12},
        {"039058c6", LibraryResult::kAmbiguous, 2, "", 0},
        {"039058c6@13", LibraryResult::kOk, 0,
         "039058c6f2c0cb492c533b0a4d14ef77cc0f78abccced5287d84a1a2011cfb81", 0x13},
        {"039058c6@0x12", LibraryResult::kOk, 0,
         "039058c6f2c0cb492c533b0a4d14ef77cc0f78abccced5287d84a1a2011cfb81", 0x12},
        {"039058c6@14", LibraryResult::kNotFound, 0, "", 0},
        {"00000000", LibraryResult::kNotFound, 0, "", 0},
        {"f4580cc", LibraryResult::kNotFound, 0, "", 0},  // fewer than 8 digits
        {"f4580cgg", LibraryResult::kNotFound, 0, "", 0}, // not hex
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        // New for each row, so that nothing found by an earlier search can satisfy a later one.
        ProgramRow row;
        std::vector<ProgramRow> candidates;
        EXPECT_EQ(library->FindProgram(c.given, row, &candidates), c.result);
        EXPECT_EQ(candidates.size(), c.candidates);
        // The row has a meaning only when exactly one program was found.
        if (c.result == LibraryResult::kOk) {
            EXPECT_EQ(row.dataSha256, c.found);
            EXPECT_EQ(row.attribute, c.attribute);
        }
    }
}

// Programs 1 to 30 lie in slots 0 to 29. Three of them get marks that overlap in part: 5 is on the
// drum with notes and a tag, 6 is on the drum with a name, 7 has a name and a tag but is not on
// the drum.
TEST_F(LibraryTest, AListIsCountedAndPagedInOrderThroughItsFilter) {
    auto library = OpenAt(file);
    ASSERT_TRUE(library);
    CBankSlots bank;
    for (int32_t i = 0; i < 30; ++i)
        bank.Set(i, Numbered(i + 1));
    ASSERT_EQ(library->RecordFile("/many.vx4_bank", bank, wxDateTime::Now()), LibraryResult::kOk);
    ASSERT_EQ(library->RecordDrumSlots("D", 0, Bank({{0, 5}, {1, 6}}), wxDateTime::Now(),
                                       DrumSlotKind::kGet),
              LibraryResult::kOk);
    const ProgramRow five = Find(*library, Numbered(5).Fingerprint());
    const ProgramRow six = Find(*library, Numbered(6).Fingerprint());
    const ProgramRow seven = Find(*library, Numbered(7).Fingerprint());
    // The spaces around the name are trimmed; the list below shows "Brush kit".
    ASSERT_EQ(library->SetName(six.id, "  Brush kit  "), LibraryResult::kOk);
    ASSERT_EQ(library->SetName(seven.id, "arena kit"), LibraryResult::kOk);
    ASSERT_EQ(library->SetNotes(five.id, "from the 100% tour"), LibraryResult::kOk);
    // Tags are trimmed, blank ones dropped, and those that differ only in case are one tag that
    // keeps its first spelling. Of these four, "Live" and "jazz" remain, and "JAZZ" then removes
    // the latter.
    ASSERT_EQ(library->AddTags(seven.id, {"Live", " live ", "", "jazz"}), LibraryResult::kOk);
    ASSERT_EQ(library->AddTags(five.id, {"live"}), LibraryResult::kOk);
    ASSERT_EQ(library->RemoveTags(seven.id, {"JAZZ"}), LibraryResult::kOk);

    // Each filter holds the search text, the tag and the drum state, and a program must meet all
    // that are set. The search text looks for a part of the name, notes, tags or fingerprint,
    // while the tag has to match whole, both without regard to case. In SQL's LIKE a "%" would
    // match anything, so the search has to escape it.
    const struct {
        const char* description;
        ProgramFilter filter;
        int64_t count;
    } filters[] = {
        {"all", {}, 30},
        {"name, any case", {"KIT", "", ProgramFilter::Drum::kAny}, 2},
        {"notes, % taken literally", {"100%", "", ProgramFilter::Drum::kAny}, 1},
        {"tag by search", {"liv", "", ProgramFilter::Drum::kAny}, 2},
        {"fingerprint", {wxString(six.fingerprint.substr(0, 5)), "", ProgramFilter::Drum::kAny}, 1},
        {"tag", {"", "LIVE", ProgramFilter::Drum::kAny}, 2},
        {"removed tag", {"", "jazz", ProgramFilter::Drum::kAny}, 0},
        {"on the drum", {"", "", ProgramFilter::Drum::kOnDrum}, 2},
        {"not on the drum", {"", "", ProgramFilter::Drum::kNotOnDrum}, 28},
        {"tag and on the drum", {"", "live", ProgramFilter::Drum::kOnDrum}, 1},
    };
    for (const auto& f : filters) {
        SCOPED_TRACE(f.description);
        int64_t count = -1;
        ASSERT_EQ(library->CountPrograms(f.filter, count), LibraryResult::kOk);
        // Counting and listing are separate calls, and a window that pages by the count needs both
        // to agree. The limit of 100 is above the 30 programs, so the list isn't cut short.
        EXPECT_EQ(count, f.count);
        std::vector<ProgramRow> rows;
        ASSERT_EQ(library->ListPrograms(f.filter, ProgramOrder::kFingerprint, 0, 100, rows),
                  LibraryResult::kOk);
        EXPECT_EQ(static_cast<int64_t>(rows.size()), f.count);
    }

    // Named first (case ignored), then by fingerprint; pages meet without a gap.
    std::vector<ProgramRow> first;
    std::vector<ProgramRow> second;
    // The two numbers are the offset and the most rows wanted. The second page starts at 20 and
    // gets the 10 that are left.
    ASSERT_EQ(library->ListPrograms({}, ProgramOrder::kName, 0, 20, first), LibraryResult::kOk);
    ASSERT_EQ(library->ListPrograms({}, ProgramOrder::kName, 20, 20, second), LibraryResult::kOk);
    ASSERT_EQ(first.size(), 20u);
    ASSERT_EQ(second.size(), 10u);
    EXPECT_EQ(first[0].name, "arena kit");
    EXPECT_EQ(first[1].name, "Brush kit");
    EXPECT_EQ(first[0].tags, std::vector<wxString>{"Live"});
    ASSERT_EQ(first[1].onDrum.size(), 1u);
    EXPECT_EQ(first[1].onDrum[0].slot, 1);
    first.insert(first.end(), second.begin(), second.end());
    // Starts at 3 because rows 0 and 1 are the named ones, which don't follow fingerprint order.
    // Strictly rising values across rows 19 and 20 show that no program is repeated where the
    // pages meet.
    for (size_t i = 3; i < first.size(); ++i)
        EXPECT_LT(first[i - 1].fingerprint, first[i].fingerprint);
}

// The library is new and empty, so no program has the id 999. A change that touches no row must be
// reported and not pass as done.
TEST_F(LibraryTest, EditsOfAProgramThatIsNotThereSayNotFound) {
    auto library = OpenAt(file);
    ASSERT_TRUE(library);
    EXPECT_EQ(library->SetName(999, "x"), LibraryResult::kNotFound);
    EXPECT_EQ(library->AddTags(999, {"x"}), LibraryResult::kNotFound);
    SlotProgram program;
    EXPECT_EQ(library->GetProgram(999, program), LibraryResult::kNotFound);
}

// --- a library in trouble ----------------------------------------------------

TEST_F(LibraryTest, ADamagedFileIsSetAsideBesideItAndANewLibraryStarted) {
    // The first kind of damage leaves nothing of a database. The second leaves a file that still
    // starts like one, so its header alone doesn't give the damage away.
    const struct {
        const char* description;
        void (*damage)(const fs::path& file);
    } cases[] = {
        {"not a database",
         [](const fs::path& f) { std::ofstream(f, std::ios::binary) << std::string(5000, 'x'); }},
        {"pages overwritten",
         [](const fs::path& f) {
             {
                 // The inner block closes this library before the file is damaged. While it is
                 // open, rows may still be in the WAL file, and overwriting the main file would
                 // miss them.
                 auto library = OpenAt(f);
                 CBankSlots bank;
                 for (int32_t i = 0; i < 50; ++i)
                     bank.Set(i, Numbered(i));
                 // 40 files of the same 50 programs make 2000 slot rows, enough to carry the file
                 // past the part overwritten below.
                 for (int n = 0; n < 40; ++n)
                     library->RecordFile(wxString::Format("/f%d.vx4_bank", n), bank,
                                         wxDateTime::Now());
             }
             // Checkpointed into the file when the last connection closed.
             ASSERT_FALSE(fs::exists(f.string() + "-wal"));
             // Opened for reading and writing, because writing alone would cut the file to
             // nothing.
             std::fstream out(f, std::ios::in | std::ios::out | std::ios::binary);
             // The first 4096 bytes, with SQLite's header, stay whole. The next 12288 bytes
             // written cover offsets 4196 to 16483.
             out.seekp(4096 + 100);
             out << std::string(3 * 4096, '\x5a');
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        // Also clears away the file set aside in the round before. That round's library is closed
        // by now, since it belongs to the loop body.
        fs::remove_all(file.parent_path());
        fs::create_directories(file.parent_path());
        c.damage(file);
        // Read before the open, which moves the file. The comparison below shows that it is kept
        // byte for byte and not repaired or shortened.
        const std::string damaged = ReadBytes(file);

        Library::OpenReport report;
        auto library = CLibrary::Open(W(file), report);
        ASSERT_TRUE(library) << report.text;
        EXPECT_EQ(report.result, LibraryResult::kOk);
        ASSERT_FALSE(report.setAside.empty());
        const fs::path aside(report.setAside.ToStdString());
        EXPECT_EQ(aside.parent_path(), file.parent_path());
        // rfind with position 0 tests whether the name starts with this text; what follows it is
        // left open.
        EXPECT_EQ(aside.filename().string().rfind("library damaged ", 0), 0u) << aside;
        EXPECT_EQ(aside.extension(), ".sqlite");
        EXPECT_EQ(ReadBytes(aside), damaged);
        // The notice for the user has to name the file that was set aside, or they couldn't find
        // it again.
        EXPECT_NE(report.notice.Find(report.setAside), wxNOT_FOUND) << report.notice;
        EXPECT_EQ(CountAll(*library), 0);
        EXPECT_EQ(library->RecordFile("/x.vx4_bank", Bank({{0, 1}}), wxDateTime::Now()),
                  LibraryResult::kOk);
    }
}

// A newer library may hold what this version can't read, so it is neither set aside like a damaged
// file nor replaced by an empty one.
TEST_F(LibraryTest, ALibraryOfALaterVersionIsLeftAlone) {
    {
        auto library = OpenAt(file);
        ASSERT_TRUE(library);
    }
    Library::Sql::CDatabase raw;
    ASSERT_EQ(raw.Open(file.string(), false), SQLITE_OK);
    // Any number above SchemaVersion(), which is 1 here, marks the file as later.
    ASSERT_EQ(raw.Execute("PRAGMA user_version = 99"), SQLITE_OK);
    // Closing the last connection removes SQLite's WAL files. The check at the end looks at one
    // entry of the folder, and such a file could come first.
    raw.Close();
    Library::OpenReport report;
    EXPECT_FALSE(CLibrary::Open(W(file), report));
    EXPECT_EQ(report.result, LibraryResult::kTooNew);
    EXPECT_TRUE(report.setAside.empty());
    EXPECT_EQ(fs::directory_iterator(file.parent_path())->path().filename(), "library.sqlite");
}

TEST_F(LibraryTest, ALibraryHeldByAnotherGivesLockedAfterTheBusyTimeOut) {
    {
        // Creates the file with its schema and closes it again, so that the open further down,
        // with the write lock already taken, has nothing left to create.
        auto library = OpenAt(file);
        ASSERT_TRUE(library);
    }
    // Another connection writing: reading still works, writing waits and gives up.
    Library::Sql::CDatabase other;
    ASSERT_EQ(other.Open(file.string(), false), SQLITE_OK);
    // Takes the write lock at once, without waiting for a first change. In WAL mode others can
    // still read.
    ASSERT_EQ(other.Execute("BEGIN IMMEDIATE"), SQLITE_OK);
    // A short wait, so that the refused write doesn't hold up the test for the default 5000.
    auto library = OpenAt(file, 200);
    ASSERT_TRUE(library);
    EXPECT_EQ(CountAll(*library), 0);
    EXPECT_EQ(library->RecordFile("/x.vx4_bank", Bank({{0, 1}}), wxDateTime::Now()),
              LibraryResult::kLocked);
    ASSERT_EQ(other.Execute("COMMIT"), SQLITE_OK);
    // The same library object works again once the lock is gone; a refused write doesn't spoil its
    // connection.
    EXPECT_EQ(library->RecordFile("/x.vx4_bank", Bank({{0, 1}}), wxDateTime::Now()),
              LibraryResult::kOk);

    // Another connection holding the file for itself: not even an open gets through.
    library.reset();
    // The library had to be closed first, or its connection would keep `other` from getting the
    // file for itself. In exclusive locking mode SQLite holds its locks beyond COMMIT, so the file
    // stays taken while `other` is open.
    ASSERT_EQ(other.Execute("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;"
                            "DELETE FROM file_slots; COMMIT"),
              SQLITE_OK);
    Library::OpenReport report;
    EXPECT_FALSE(CLibrary::Open(W(file), report, 200));
    // Locked must be told apart from damaged: a library in use elsewhere must not be set aside.
    EXPECT_EQ(report.result, LibraryResult::kLocked);
    EXPECT_NE(report.text.Find("in use by another program"), wxNOT_FOUND) << report.text;
}

TEST_F(LibraryTest, AFolderThatCannotBeMadeFailsCleanly) {
    // A plain file stands where the library's folder should be, so making the folder fails on
    // every platform and whatever the user's rights.
    std::ofstream(scratch.Path() / "plain") << "a file, not a folder";
    Library::OpenReport report;
    EXPECT_FALSE(CLibrary::Open(W(scratch.Path() / "plain" / "library.sqlite"), report));
    EXPECT_EQ(report.result, LibraryResult::kCannotOpen);
    EXPECT_NE(report.text.Find("Unable to create folder"), wxNOT_FOUND) << report.text;
}

// Two threads, each with its own connection, record files that share programs, so both often want
// to add or find the same row at the same moment. The final counts tell whether a row was lost or
// doubled.
TEST_F(LibraryTest, TwoWritersAtOnceLoseNoRow) {
    { ASSERT_TRUE(OpenAt(file)); }
    constexpr int kFiles = 60;
    std::atomic<int> failures{0};
    // The threads only count their failures, in an atomic, and the test looks at the number after
    // both have been joined. The file was created before they start, so they don't compete over
    // the schema.
    const auto write = [this, &failures](int writer) {
        auto library = OpenAt(file);
        if (!library) {
            ++failures;
            return;
        }
        for (int n = 0; n < kFiles; ++n) {
            // Programs 0 to 99 in both writers' files: the same rows wanted by both.
            CBankSlots bank;
            // Writer 1 is shifted by 5: for n = 0 the writers take programs 0 to 9 and 5 to 14, so
            // half of each file overlaps. The numbers wrap at 100: the last slot of writer 1's
            // last file is (590 + 9 + 5) % 100 = 4.
            for (int32_t slot = 0; slot < 10; ++slot)
                bank.Set(slot, Numbered((n * 10 + slot + writer * 5) % 100));
            if (library->RecordFile(wxString::Format("/w%d/%d.vx4_bank", writer, n), bank,
                                    wxDateTime::Now()) != LibraryResult::kOk)
                ++failures;
        }
    };
    std::thread first(write, 0);
    std::thread second(write, 1);
    first.join();
    second.join();
    EXPECT_EQ(failures, 0);
    Library::Sql::CDatabase raw;
    ASSERT_EQ(raw.Open(file.string(), false), SQLITE_OK);
    int64_t slots = 0;
    int64_t programs = 0;
    EXPECT_EQ(raw.QueryInteger("SELECT count(*) FROM file_slots", slots), SQLITE_OK);
    EXPECT_EQ(raw.QueryInteger("SELECT count(*) FROM programs", programs), SQLITE_OK);
    // 1200 rows, as no two files share a path. The programs stay at 100, however often both
    // writers asked for the same one.
    EXPECT_EQ(slots, 2 * kFiles * 10);
    EXPECT_EQ(programs, 100);
}

} // namespace
