// The bank history: readable names, the index, pruning by count and size, entries
// in use, an index rebuilt from the archives, and two writers at once.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include <wx/fileconf.h>
#include <wx/sstream.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "file/bank_history.h"
#include "file/history_index.h"
#include "tests/harl/zip/raw_zip.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using File::CBankHistory;
using File::HistoryEntry;
using File::HistoryKind;
using File::HistoryResult;

// Exercises the bank history, a folder of archive copies with an index beside them, on real files
// in a scratch folder. The fixture supplies a small archive, a clock that moves a minute per
// reading, and helpers that add, list and look at the folder directly. Tests then add entries and
// check names, order, pruning and ids, or damage the index or the copies and expect the next call
// to cope from what the folder still holds. File names carry time, bank, kind and id, which is
// what makes a rebuild possible. Separate tests cover reading those names and the limits in the
// settings.
wxString W(const fs::path& path) {
    return wxString(path.string());
}

// An archive of `programs` stored entries of `size` bytes each.
void MakeArchive(const fs::path& path, int programs, size_t size = 100) {
    // Compression level 0 stores the data as it is, so an archive takes a little more than
    // programs * size bytes. The tests of the size limit depend on that.
    wxFileOutputStream file(W(path));
    wxZipOutputStream zip(file, 0);
    const std::string data(size, 'x');
    for (int i = 0; i < programs; ++i) {
        zip.PutNextEntry(wxString::Format("Program %03d.vx4p", i));
        zip.Write(data.data(), data.size());
    }
    // Writes the zip's directory at the end. With no programs this still gives a valid archive,
    // just one without entries.
    zip.Close();
}

// Each call one minute later than the one before, from 2026-12-15 10:00.
std::atomic<int> ticks{0};
wxDateTime TestClock() {
    // The counter is read before it is raised: the first call gives 10:00, the second 10:01. Being
    // atomic, it can be read from several threads.
    return wxDateTime(15, wxDateTime::Dec, 2026, 10, 0, 0) + wxTimeSpan::Minutes(ticks++);
}

// The history folder lies inside the scratch folder, next to the source archives rather than
// around them, so archives a test makes there do not appear as entries.
class BankHistoryTest : public ::testing::Test {
protected:
    BankHistoryTest() : folder(scratch.Path() / "history") {
        // The counter is global, so it is reset for each test; otherwise the expected times would
        // depend on the tests run before.
        ticks = 0;
        MakeArchive(scratch.Path() / "bank.vx4_bank", 3);
    }

    // The defaults leave enough room that a test is pruned just when it asks for a lower limit.
    std::unique_ptr<CBankHistory> Open(long maxEntries = 200, long maxMegabytes = 50) {
        auto history = std::make_unique<CBankHistory>(
            W(folder), File::HistoryLimits{maxEntries, maxMegabytes});
        // Set before the first Add, as the time becomes part of the file name.
        history->SetClock(&TestClock);
        return history;
    }
    // Takes the bank counted from 0. Without an archive it adds the three-program one, and it
    // fails the test if the history does not take the copy in.
    HistoryEntry Add(CBankHistory& history, int32_t bank,
                     HistoryKind kind = HistoryKind::kBeforeSend,
                     const fs::path& archive = fs::path()) {
        HistoryEntry added;
        EXPECT_EQ(history.Add(W(archive.empty() ? scratch.Path() / "bank.vx4_bank" : archive), bank,
                              kind, "/banks/new.vx4_bank", &added),
                  HistoryResult::kOk);
        return added;
    }
    std::vector<HistoryEntry> List(CBankHistory& history) {
        std::vector<HistoryEntry> entries;
        EXPECT_EQ(history.List(entries), HistoryResult::kOk);
        return entries;
    }
    // Looks at the disk itself, independent of the index, so a pruned entry whose file stayed
    // behind is noticed.
    std::vector<std::string> Archives() {
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(folder))
            if (item.path().extension() == ".vx4_bank")
                names.push_back(item.path().filename().string());
        // Directory order is unspecified. The names begin with date and time, so sorting them puts
        // the oldest first.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Declared before folder, whose path is built from it.
    BevraTest::CScratchFolder scratch{"bank_history_test"};
    fs::path folder;
};

TEST_F(BankHistoryTest, AddKeepsAReadableCopyAndListsNewestFirst) {
    auto history = Open();
    const HistoryEntry first = Add(*history, 5);
    // Set between the two adds: the first entry has no drum names and reads "unknown", the second
    // has both.
    history->SetDrum("Bevra Drum In", "Bevra Drum Out");
    const HistoryEntry second = Add(*history, 2, HistoryKind::kGet);

    // Bank 5 appears as "Bank 6", counted from 1. The dots in the time keep the name valid on
    // Windows, which allows no colon in file names.
    EXPECT_EQ(first.file, "2026-12-15 10.00.00 Bank 6 before Send #1.vx4_bank");
    EXPECT_EQ(second.file, "2026-12-15 10.01.00 Bank 3 Get #2.vx4_bank");
    EXPECT_TRUE(fs::exists(folder / "index.json"));
    const std::vector<HistoryEntry> entries = List(*history);
    ASSERT_EQ(entries.size(), 2u);
    // The later entry comes first in the list.
    EXPECT_EQ(entries[0].id, second.id);
    EXPECT_EQ(entries[1].id, first.id);
    EXPECT_EQ(entries[1].bank, 5);
    EXPECT_EQ(entries[1].kind, HistoryKind::kBeforeSend);
    EXPECT_EQ(entries[1].programs, 3);
    EXPECT_EQ(entries[1].source, "/banks/new.vx4_bank");
    EXPECT_EQ(File::HistoryDrumText(entries[1]), "unknown");
    EXPECT_EQ(entries[0].drumIn, "Bevra Drum In");
    EXPECT_EQ(entries[0].drumOut, "Bevra Drum Out");
    EXPECT_EQ(File::HistoryDrumText(entries[0]), "In Bevra Drum In / Out Bevra Drum Out");
    EXPECT_EQ(history->PathOf(entries[1]), W(folder / first.file.ToStdString()));
    // The copy is the archive itself, byte for byte.
    EXPECT_EQ(fs::file_size(folder / first.file.ToStdString()),
              fs::file_size(scratch.Path() / "bank.vx4_bank"));

    HistoryEntry found;
    EXPECT_EQ(history->Find(first.id, found), HistoryResult::kOk);
    EXPECT_EQ(found.file, first.file);
    // Two entries were added, with ids 1 and 2, so 99 belongs to none.
    EXPECT_EQ(history->Find(99, found), HistoryResult::kNotFound);
}

TEST_F(BankHistoryTest, AnArchiveWithoutProgramsIsNotKept) {
    auto history = Open();
    // A valid zip without programs and a file that does not exist give different results, so a
    // caller can tell them apart.
    MakeArchive(scratch.Path() / "empty.vx4_bank", 0);
    EXPECT_EQ(history->Add(W(scratch.Path() / "empty.vx4_bank"), 1, HistoryKind::kGet, ""),
              HistoryResult::kEmptyArchive);
    EXPECT_EQ(history->Add(W(scratch.Path() / "missing.vx4_bank"), 1, HistoryKind::kGet, ""),
              HistoryResult::kCopyFailed);
    EXPECT_TRUE(List(*history).empty());
}

TEST_F(BankHistoryTest, PrunesTheOldestBeyondTheCount) {
    // Five adds with room for three: the entries of banks 0 and 1 have to go.
    auto history = Open(3);
    for (int32_t bank = 0; bank < 5; ++bank)
        Add(*history, bank);
    const std::vector<HistoryEntry> entries = List(*history);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].bank, 4);
    EXPECT_EQ(entries[2].bank, 2);
    // The pruned files are gone from disk as well, and the remaining ones keep their numbers 3 to
    // 5 rather than being counted anew.
    EXPECT_EQ(Archives(), (std::vector<std::string>{
                              "2026-12-15 10.02.00 Bank 3 before Send #3.vx4_bank",
                              "2026-12-15 10.03.00 Bank 4 before Send #4.vx4_bank",
                              "2026-12-15 10.04.00 Bank 5 before Send #5.vx4_bank",
                          }));
}

TEST_F(BankHistoryTest, PrunesTheOldestBeyondTheSizeButNeverTheNewest) {
    // 400 KB each: two fit into 1 MB, three do not. Entries within unpacking's bound.
    MakeArchive(scratch.Path() / "big.vx4_bank", 8, 50 * 1024);
    // The count limit of 200 is out of reach here, so what is pruned is due to the size alone.
    auto history = Open(200, 1);
    for (int32_t bank = 0; bank < 4; ++bank)
        Add(*history, bank, HistoryKind::kGet, scratch.Path() / "big.vx4_bank");
    std::vector<HistoryEntry> entries = List(*history);
    ASSERT_EQ(entries.size(), 2u);
    // Banks 3 and 2 are the newest two, about 800 KB together.
    EXPECT_EQ(entries[0].bank, 3);
    EXPECT_EQ(entries[1].bank, 2);

    // A single archive larger than the limit is still kept: it is the newest.
    MakeArchive(scratch.Path() / "huge.vx4_bank", 22, 50 * 1024);
    // 22 programs of 50 KB make 1100 KB, above the limit of 1024 KB by itself. The two older
    // archives go, and the new one stays.
    Add(*history, 7, HistoryKind::kGet, scratch.Path() / "huge.vx4_bank");
    entries = List(*history);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].bank, 7);
}

TEST_F(BankHistoryTest, AnEntryInUseIsNeverPruned) {
    // Room for two entries, which banks 0 and 1 fill.
    auto history = Open(2);
    const HistoryEntry oldest = Add(*history, 0);
    Add(*history, 1);
    {
        // The entry is held for as long as this object lives, hence the inner block.
        const auto hold = history->Hold(oldest);
        // Bank 0 is the oldest but held, so bank 1 goes in its place; the next add removes bank 2
        // in the same way.
        Add(*history, 2);
        Add(*history, 3);
        const std::vector<HistoryEntry> entries = List(*history);
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].bank, 3);
        EXPECT_EQ(entries[1].bank, 0); // held: it stays, the younger ones go
    }
    // The hold has ended, so bank 0 is the oldest free entry again and goes. Banks 4 and 3 remain.
    Add(*history, 4);
    const std::vector<HistoryEntry> entries = List(*history);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].bank, 3);
}

TEST_F(BankHistoryTest, ADamagedIndexIsRebuiltFromTheArchives) {
    struct Damage {
        const char* description;
        std::string index; // "" removes the file
    };
    // The rows range from an index that is missing or cannot be parsed to well-formed ones that
    // contradict the folder or themselves. Each must lead to the same list.
    const std::vector<Damage> damages = {
        {"missing", ""},
        {"not JSON", "this is not an index"},
        {"cut short", "{\n  \"version\": 1,\n  \"next_id\": 4,\n  \"entries\": [\n    {\"id\""},
        {"other version", "{\"version\": 2, \"next_id\": 4, \"entries\": []}"},
        {"lists an archive that is gone",
         "{\"version\": 1, \"next_id\": 9, \"entries\": [{\"id\": 8, \"file\": \"gone.vx4_bank\", "
         "\"bank\": 1, \"time\": \"2026-12-15T09:00:00\", \"kind\": \"Get\", \"programs\": 3, "
         "\"source\": \"\", \"bytes\": 10}]}"},
        {"wrong size and count",
         "{\"version\": 1, \"next_id\": 3, \"entries\": [{\"id\": 1, \"file\": \"2026-12-15 "
         "10.00.00 Bank 1 before Send.vx4_bank\", \"bank\": 1, \"time\": \"2026-12-15T10:00:00\", "
         "\"kind\": \"before Send\", \"programs\": 50, \"source\": \"x\", \"bytes\": 1}]}"},
        {"same id twice",
         "{\"version\": 1, \"next_id\": 3, \"entries\": [{\"id\": 1, \"file\": \"a.vx4_bank\", "
         "\"bank\": 1, \"time\": \"2026-12-15T10:00:00\", \"kind\": \"Get\", \"programs\": 1, "
         "\"source\": \"\", \"bytes\": 1}, {\"id\": 1, \"file\": \"b.vx4_bank\", \"bank\": 1, "
         "\"time\": \"2026-12-15T10:00:00\", \"kind\": \"Get\", \"programs\": 1, \"source\": \"\", "
         "\"bytes\": 1}]}"},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.description);
        // The rows share one scratch folder, so the history is emptied and the clock set back to
        // give the same names and times each time.
        fs::remove_all(folder);
        ticks = 0;
        auto history = Open();
        // The ids are remembered as given, to be compared with those after the rebuild.
        const long firstId = Add(*history, 0).id;
        const long secondId = Add(*history, 1, HistoryKind::kGet).id;
        // Five programs instead of three, so the count must come from reading the archive and
        // cannot be a fixed value.
        MakeArchive(scratch.Path() / "five.vx4_bank", 5);
        const long thirdId =
            Add(*history, 2, HistoryKind::kBeforeRestore, scratch.Path() / "five.vx4_bank").id;
        // Someone else's file in the folder is left alone and not listed.
        std::ofstream(folder / "notes.vx4_bank") << "mine";
        // An empty text removes the index, which is a different case from leaving an empty file.
        if (damage.index.empty())
            fs::remove(folder / "index.json");
        else
            std::ofstream(folder / "index.json", std::ios::trunc) << damage.index;

        // Listing repairs the index by itself; no separate call starts the rebuild.
        const std::vector<HistoryEntry> entries = List(*history);
        // The three archives, without notes.vx4_bank: the extension alone does not make a file an
        // entry.
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_EQ(entries[0].bank, 2);
        EXPECT_EQ(entries[0].kind, HistoryKind::kBeforeRestore);
        EXPECT_EQ(entries[0].programs, 5);
        // The third add read the clock at 10:02. After the rebuild this time matches the one in
        // the file name.
        EXPECT_EQ(entries[0].time, wxDateTime(15, wxDateTime::Dec, 2026, 10, 2, 0));
        EXPECT_EQ(entries[1].kind, HistoryKind::kGet);
        EXPECT_EQ(entries[2].kind, HistoryKind::kBeforeSend);
        EXPECT_EQ(entries[2].programs, 3);
        // Every entry keeps the id it was given: its archive's name carries it.
        EXPECT_EQ(entries[0].id, thirdId);
        EXPECT_EQ(entries[1].id, secondId);
        EXPECT_EQ(entries[2].id, firstId);
        // The rebuild must not delete a file it does not recognise.
        EXPECT_TRUE(fs::exists(folder / "notes.vx4_bank"));

        // The index was written anew and reads back as it lists.
        std::string text;
        {
            // Closed again before the next write: Windows renames over no open file.
            std::ifstream in(folder / "index.json");
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        std::vector<HistoryEntry> read;
        long nextId = 0;
        // Reads the file with the index parser itself, so a rebuilt index that the next start
        // would reject fails here.
        ASSERT_TRUE(File::ReadHistoryIndex(text, read, nextId)) << text;
        EXPECT_EQ(read.size(), 3u);
        // Ids go on from the highest known one.
        EXPECT_GT(Add(*history, 3).id, entries[0].id);
    }
}

TEST(HistoryFileName, NamesReadBack) {
    struct Case {
        const char* name;
        bool valid;
        int32_t bank;
        HistoryKind kind;
        // Zero stands for a name without an id, which is why a name with "#0" is refused.
        long id = 0;
    };
    const std::vector<Case> cases = {
        {"2026-12-15 10.31.07 Bank 6 before Send #16.vx4_bank", true, 5, HistoryKind::kBeforeSend,
         16},
        {"2026-12-15 10.29.40 Bank 3 Get #1.vx4_bank", true, 2, HistoryKind::kGet, 1},
        // Names from before ids were part of them.
        {"2026-12-15 10.31.07 Bank 6 before Send.vx4_bank", true, 5, HistoryKind::kBeforeSend},
        {"2026-12-15 10.29.40 Bank 3 Get.vx4_bank", true, 2, HistoryKind::kGet},
        {"2026-01-02 00.00.00 Bank 8 before Restore (2).vx4_bank", true, 7,
         HistoryKind::kBeforeRestore},
        {"2026-12-15 10.29.40 Bank 3 Get #0.vx4_bank", false, -1, HistoryKind::kGet},
        {"2026-12-15 10.29.40 Bank 3 Get #x.vx4_bank", false, -1, HistoryKind::kGet},
        {"2026-12-15 10.29.40 Bank 3 Get #.vx4_bank", false, -1, HistoryKind::kGet},
        {"2026-12-15 10.31.07 Bank 9 Get.vx4_bank", false, -1, HistoryKind::kGet},
        {"2026-12-15 10.31.07 Bank 1 Sent.vx4_bank", false, -1, HistoryKind::kGet},
        {"2026-13-15 10.31.07 Bank 1 Get.vx4_bank", false, -1, HistoryKind::kGet},
        {"2026-12-15 10.31.07 Bank 1 Get.zip", false, -1, HistoryKind::kGet},
        {"Bank 1.vx4_bank", false, -1, HistoryKind::kGet},
    };
    // A name is taken apart and, if it is valid, put together again from its parts. The refused
    // rows include a bank 9, a month 13, an unknown kind, another extension and a "#" without a
    // positive number.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t bank = -1;
        wxDateTime time;
        HistoryKind kind = HistoryKind::kGet;
        // Starts at -1, so the 0 expected for a name without an id shows that the parser wrote it.
        long id = -1;
        ASSERT_EQ(File::ParseHistoryFileName(c.name, bank, time, kind, &id), c.valid);
        // The outputs are not examined for a refused name.
        if (!c.valid)
            continue;
        EXPECT_EQ(bank, c.bank);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(id, c.id);
        // The " (2)" that tells equal names apart is accepted on reading but does not come back
        // from the parts, so it is removed before comparing.
        wxString name = c.name;
        if (name.Contains(" (2)"))
            name.Replace(" (2)", "");
        EXPECT_EQ(File::HistoryFileName(time, bank, kind, id), name);
    }
}

// Ids never change meaning: a rebuilt index keeps them, archives named before ids
// were part of the name get new ones above every id given, and an id whose entry
// has gone is never given again.
TEST_F(BankHistoryTest, IdsSurviveARebuildAndAreNeverGivenTwice) {
    auto history = Open(3);
    for (int32_t bank = 0; bank < 5; ++bank)
        Add(*history, bank); // ids 1 to 5; 1 and 2 pruned
    fs::create_directories(folder);
    // Earlier than the entries kept so far, so the two archives without an id end up last in the
    // list.
    MakeArchive(folder / "2026-12-15 09.00.00 Bank 8 Get.vx4_bank", 2);
    MakeArchive(folder / "2026-12-15 09.30.00 Bank 7 before Send (2).vx4_bank", 4);
    // A copy of a kept archive under another name claims an id that is taken.
    fs::copy_file(folder / "2026-12-15 10.04.00 Bank 5 before Send #5.vx4_bank",
                  folder / "2026-12-15 10.04.00 Bank 5 before Send #5 (2).vx4_bank");
    std::ofstream(folder / "index.json", std::ios::trunc) << "garbage";

    // Six entries although the limit is three: listing rebuilds the index but does not prune.
    const std::vector<HistoryEntry> entries = List(*history);
    std::vector<std::pair<long, std::string>> listed;
    for (const HistoryEntry& entry : entries)
        listed.emplace_back(entry.id, entry.file.ToStdString());
    // The copy is found first or second; either way one of the pair keeps 5.
    ASSERT_EQ(listed.size(), 6u);
    EXPECT_EQ(
        listed[2],
        std::make_pair(4L, std::string("2026-12-15 10.03.00 Bank 4 before Send #4.vx4_bank")));
    EXPECT_EQ(
        listed[3],
        std::make_pair(3L, std::string("2026-12-15 10.02.00 Bank 3 before Send #3.vx4_bank")));
    // The rebuild gives the new ids from the oldest archive on, above the highest given so far, 5:
    // the one from 09:00 gets 6 and the one from 09:30 gets 7. Both files are renamed to carry
    // their id, and the " (2)" disappears.
    EXPECT_EQ(
        listed[4],
        std::make_pair(7L, std::string("2026-12-15 09.30.00 Bank 7 before Send #7.vx4_bank")));
    EXPECT_EQ(listed[5],
              std::make_pair(6L, std::string("2026-12-15 09.00.00 Bank 8 Get #6.vx4_bank")));
    std::set<long> newest = {listed[0].first, listed[1].first};
    // One of the two identical archives keeps 5, and the other gets the next free id, 8.
    EXPECT_EQ(newest, (std::set<long>{5, 8}));

    // Without any index, the names alone give the same ids; the next one goes on
    // from the highest ever given, also once those entries are pruned.
    fs::remove(folder / "index.json");
    const std::vector<HistoryEntry> again = List(*history);
    ASSERT_EQ(again.size(), 6u);
    // The first rebuild put the new ids into the file names, so this one finds no name without an
    // id and no id twice.
    for (size_t i = 0; i < again.size(); ++i)
        EXPECT_EQ(again[i].id, listed[i].first) << i;
    // Ids 1 to 8 have been given. This add also prunes down to three entries.
    EXPECT_EQ(Add(*history, 0).id, 9);
    fs::remove(folder / "index.json");
    // With the index and the file numbered 9 both removed, nothing listed in the folder shows that
    // 9 was given. The next id must still be 10, so the highest id has to be recorded apart from
    // both.
    for (const auto& item : fs::directory_iterator(folder))
        if (item.path().filename().string().find("#9") != std::string::npos)
            fs::remove(item.path());
    EXPECT_EQ(Add(*history, 1).id, 10);
}

// A damaged next-id file is not believed: the ids in the folder decide, and no
// id is given that a later index could not hold.
TEST_F(BankHistoryTest, ADamagedNextIdFileLeavesTheIdsToTheFolder) {
    // One number overflows a 64-bit integer, one has letters after its digits, one is negative and
    // one line is empty.
    const char* const damaged[] = {"99999999999999999999\n", "1000000001\n", "12ab\n", "-4\n",
                                   "\n"};
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        // Each row starts from an empty history, so that its ids are 1 and 2 again.
        fs::remove_all(folder);
        auto history = Open();
        Add(*history, 0);
        Add(*history, 1); // ids 1 and 2
        std::ofstream(folder / "next_id", std::ios::trunc) << text;
        // Without the index, the numbers in the file names are what remains to go by.
        fs::remove(folder / "index.json");

        // The names carry 1 and 2, so the next id is 3 whatever the damaged file says.
        EXPECT_EQ(Add(*history, 2).id, 3);
        std::ifstream file(folder / "index.json");
        const std::string index((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
        std::vector<HistoryEntry> entries;
        long nextId = 0;
        EXPECT_TRUE(File::ReadHistoryIndex(index, entries, nextId)) << index;
        // The id after the 3 just given is what the index stores.
        EXPECT_EQ(nextId, 4);
    }
}

TEST_F(BankHistoryTest, ADamagedCopyIsListedAsDamagedAndRefused) {
    auto history = Open();
    const HistoryEntry garbage = Add(*history, 2, HistoryKind::kGet);
    const HistoryEntry shorter = Add(*history, 3);
    const HistoryEntry good = Add(*history, 4);
    const fs::path garbagePath = folder / garbage.file.ToStdString();
    // Exactly as long as the original, so comparing sizes would not reveal the damage; the
    // contents have to be read.
    const std::string same(fs::file_size(garbagePath), '#');
    std::ofstream(garbagePath, std::ios::binary | std::ios::trunc) << same;
    // The other kind of damage: two bytes are left, so the size no longer fits either.
    std::ofstream(folder / shorter.file.ToStdString(), std::ios::binary | std::ios::trunc) << "PK";

    const std::vector<HistoryEntry> entries = List(*history);
    ASSERT_EQ(entries.size(), 3u);
    // Newest first: the untouched copy, then the shortened one, then the overwritten one.
    EXPECT_FALSE(entries[0].damaged);
    EXPECT_TRUE(entries[1].damaged);
    EXPECT_TRUE(entries[2].damaged);
    EXPECT_EQ(entries[2].id, garbage.id);
    // The archive can no longer be read, yet its kind is still known.
    EXPECT_EQ(entries[2].kind, HistoryKind::kGet);
    HistoryEntry found;
    EXPECT_EQ(history->Find(garbage.id, found), HistoryResult::kDamaged);
    // The entry is filled in although the result is an error, so a caller can say which copy is
    // damaged.
    EXPECT_EQ(found.id, garbage.id);
    EXPECT_EQ(history->Find(shorter.id, found), HistoryResult::kDamaged);
    EXPECT_EQ(history->Find(good.id, found), HistoryResult::kOk);
    EXPECT_STREQ(File::GetHistoryResultName(HistoryResult::kDamaged), "The kept copy is damaged");
}

// Copies are counted as unpacking reads them, with its bounds: an archive that a
// restore could not unpack is damaged, however few bytes it has.
TEST_F(BankHistoryTest, ACopyThatUnpackingRefusesIsDamaged) {
    using ZipTest::Stored;
    // Built by hand, because a normal zip writer would not produce headers that contradict the
    // data.
    ZipTest::RawEntry huge = Stored("Program 001.vx4p", "data");
    // Both sizes claim 2147483647 bytes while four are present.
    huge.compressedSize = huge.size = 0x7FFFFFFF;
    // A valid archive with one entry, patched afterwards. The zip end record is 22 bytes long
    // without a comment and has its two counts at offsets 8 and 10, so they start 14 bytes before
    // the end and take four bytes.
    std::string tooMany = ZipTest::Build({Stored("Program 000.vx4p", "data")});
    // The end record's two counts of entries: 65535 each.
    tooMany.replace(tooMany.size() - 14, 4, "\xff\xff\xff\xff");
    const struct {
        const char* description;
        std::string archive;
    } cases[] = {
        {"an entry that claims 2 GB", ZipTest::Build({Stored("Program 000.vx4p", "data"), huge})},
        {"more entries than the bound", tooMany},
        {"an entry that leads out of the folder",
         ZipTest::Build({Stored("../Program 000.vx4p", "data")})},
    };
    // One history serves all rows, so its entries add up to three by the end.
    auto history = Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        // Taken in as a good archive first and overwritten on disk afterwards, since Add would
        // refuse the crafted one.
        const HistoryEntry kept = Add(*history, 1);
        std::ofstream(folder / kept.file.ToStdString(), std::ios::binary | std::ios::trunc)
            << c.archive;
        HistoryEntry found;
        EXPECT_EQ(history->Find(kept.id, found), HistoryResult::kDamaged);
        EXPECT_TRUE(found.damaged);

        // Nor is such an archive taken in.
        const fs::path crafted = scratch.Path() / "crafted.vx4_bank";
        std::ofstream(crafted, std::ios::binary | std::ios::trunc) << c.archive;
        EXPECT_EQ(history->Add(W(crafted), 1, HistoryKind::kGet, ""), HistoryResult::kCopyFailed);
    }
    // Each stays listed, as damaged.
    const std::vector<HistoryEntry> entries = List(*history);
    // One entry per row. The three refused adds left nothing in the list.
    EXPECT_EQ(entries.size(), 3u);
    for (const HistoryEntry& entry : entries)
        EXPECT_TRUE(entry.damaged) << entry.file;
}

TEST_F(BankHistoryTest, TwoWritersAtOnceKeepEveryEntry) {
    // Two histories on one folder, as the window and the tool have them.
    std::vector<std::thread> writers;
    // Each thread has its own history object, so the two share nothing but the folder and have to
    // coordinate through it. They run on the real clock, where several adds can fall into the same
    // second.
    for (int w = 0; w < 2; ++w)
        writers.emplace_back([this, w] {
            CBankHistory history(W(folder), File::HistoryLimits{});
            for (int i = 0; i < 10; ++i)
                history.Add(W(scratch.Path() / "bank.vx4_bank"), w, HistoryKind::kGet, "");
        });
    // Both writers must have finished before the folder is listed.
    for (std::thread& writer : writers)
        writer.join();
    auto history = Open();
    const std::vector<HistoryEntry> entries = List(*history);
    // Two writers with ten adds each. The threads do not check their results, so an add that
    // failed or was overwritten shows up as a smaller number here.
    EXPECT_EQ(entries.size(), 20u);
    EXPECT_EQ(Archives().size(), 20u);
    // A set drops duplicates, so 20 members prove that no id was given to two entries.
    std::set<long> ids;
    for (const HistoryEntry& entry : entries)
        ids.insert(entry.id);
    EXPECT_EQ(ids.size(), 20u);
}

TEST(HistoryLimits, ReadFromTheSettingsWithDefaults) {
    // Without a settings object the built-in limits apply.
    const File::HistoryLimits none = File::ReadHistoryLimits(nullptr);
    EXPECT_EQ(none.maxEntries, 200);
    EXPECT_EQ(none.maxMegabytes, 50);

    struct Case {
        const char* description;
        const char* text; // the settings file's [History] group
        long entries;
        long megabytes;
    };
    // Each setting falls back by itself: a missing, zero, negative or unreadable value takes its
    // default and leaves the other one alone.
    const std::vector<Case> cases = {
        {"both set", "[History]\nMaxEntries=500\nMaxMegabytes=200\n", 500, 200},
        {"one set", "[History]\nMaxMegabytes=5\n", 200, 5},
        {"zero and negative", "[History]\nMaxEntries=0\nMaxMegabytes=-3\n", 200, 50},
        {"not numbers", "[History]\nMaxEntries=many\nMaxMegabytes=\n", 200, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        // The settings are read from a string, so the test does not depend on a file of the
        // user's.
        wxStringInputStream in(c.text);
        wxFileConfig config(in);
        const File::HistoryLimits limits = File::ReadHistoryLimits(&config);
        EXPECT_EQ(limits.maxEntries, c.entries);
        EXPECT_EQ(limits.maxMegabytes, c.megabytes);
    }
}

} // namespace
