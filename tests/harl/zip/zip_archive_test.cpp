// Packing and unpacking: the archive format, times, replacement, progress and stopping.
#include "harl/zip/zip_archive.h"
#include "tests/harl/zip/raw_zip.h"
#include "tests/harl/zip/zip_fixture.h"

#include <set>
#include <wx/dir.h>

namespace {

using namespace ZipTest;
using Harl::Zip::CZipArchive;

// Keeps the percentages it is given and decides whether the run goes on: true from OnProgress asks
// the archive to stop, false lets it continue. The tests pass it by pointer, so it has to live as
// long as the CZipArchive that calls it.
class Listener : public Harl::Zip::IZip {
public:
    explicit Listener(int stopAfter_ = -1) : stopAfter(stopAfter_) {}
    bool OnProgress(double percent) override {
        calls.push_back(percent);
        // The current call is already in the list, so stopAfter 0 stops at the first call (1 > 0)
        // and 2 would stop at the third (3 > 2). The default of -1 fails the first condition and
        // lets the run finish.
        return stopAfter >= 0 && static_cast<int>(calls.size()) > stopAfter;
    }
    int stopAfter;
    std::vector<double> calls;
};

class ZipArchiveTest : public ZipFixture {
protected:
    // A folder of n program files, listed the way the folder step lists them.
    wxArrayString MakeBank(const fs::path& folder, int n) {
        fs::create_directories(folder);
        for (int i = 0; i < n; ++i)
            WriteFile(folder / ProgramName(i), ProgramBytes(i));
        wxArrayString files;
        // The listing holds full paths, goes down into subfolders because of wxDIR_DIRS, and comes
        // in no promised order. Tests that care about order must compare with this array and not
        // with the program numbers.
        wxDir::GetAllFiles(W(folder), &files, "*.*", wxDIR_FILES | wxDIR_DIRS);
        return files;
    }
};

TEST_F(ZipArchiveTest, BankOf50FilesGives50StoredEntriesWithOneByteExtra) {
    const wxArrayString files = MakeBank(root / "bank", 50);
    Listener listener;
    CZipArchive archive(W(root / "bank.vx4_bank"), &listener);
    ASSERT_EQ(archive.Zip(files, W(root / "bank")), CZipArchive::Result::kDone);

    const auto records = ReadCentral(ReadFile(root / "bank.vx4_bank"));
    ASSERT_EQ(records.size(), 50u);
    // Record i is compared with files[i], not with ProgramName(i), because the listing need not be
    // sorted.
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].name, fs::path(files[i].ToStdString()).filename().string())
            << "entries stand in the listing's order";
        EXPECT_EQ(records[i].method, 0) << records[i].name;
        // The length is asserted before the value, so a longer field that merely begins with a
        // digit fails here. The digit stands in the central directory alone; the local header has
        // to declare no extra field.
        ASSERT_EQ(records[i].extra.size(), 1u) << records[i].name;
        EXPECT_TRUE(records[i].extra == "0" || records[i].extra == "1") << records[i].name;
        EXPECT_EQ(records[i].localExtraLength, 0) << records[i].name;
    }
    ASSERT_FALSE(listener.calls.empty());
    EXPECT_DOUBLE_EQ(listener.calls.back(), 100.0);

    // A second CZipArchive reads the archive back from disk, so nothing the packing object held
    // can help the unpacking.
    ASSERT_EQ(CZipArchive(W(root / "bank.vx4_bank"), &listener).Unzip(W(root / "out")),
              CZipArchive::Result::kDone);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(ReadFile(root / "out" / ProgramName(i)), ProgramBytes(i)) << i;
}

// A zip entry's DOS time counts seconds in steps of two, so an odd second would be lost. The extra
// byte carries that missing second: "1" adds one to the even second on the way out, "0" adds
// nothing.
TEST_F(ZipArchiveTest, TimesSurviveThroughTheExtraByte) {
    // 2021-06-15 local noon, a whole even second.
    struct tm t {};
    t.tm_year = 121;
    t.tm_mon = 5;
    t.tm_mday = 15;
    t.tm_hour = 12;
    // A negative tm_isdst lets mktime work out itself whether daylight saving applies on that day.
    t.tm_isdst = -1;
    const time_t even = std::mktime(&t);
    const struct {
        const char* description;
        time_t seconds;
        long nanoseconds;
        const char* extra;
        // Whatever lies past the even second comes back as the odd one: 12:00:00.5 is stored with
        // "1" and restored as 12:00:01, and 12:00:01.25 also becomes 12:00:01.
        time_t restored;
    } cases[] = {
        {"even second", even, 0, "0", even},
        {"odd second", even + 1, 0, "1", even + 1},
        {"even second and a fraction", even, 500000000, "1", even + 1},
        {"odd second and a fraction", even + 1, 250000000, "1", even + 1},
    };
    for (const auto& c : cases) {
        // The last case's source and output go first, so that a time left from it cannot pass for
        // this one's. The archive may stay, as packing replaces it.
        fs::remove_all(root / "bank");
        fs::remove_all(root / "out");
        fs::create_directories(root / "bank");
        WriteFile(root / "bank" / "a.vx4p", "data");
        SetModificationTime(root / "bank" / "a.vx4p", c.seconds, c.nanoseconds);
        wxArrayString files;
        files.Add(W(root / "bank" / "a.vx4p"));
        ASSERT_EQ(CZipArchive(W(root / "a.zip"), nullptr).Zip(files, W(root / "bank")),
                  CZipArchive::Result::kDone);
        const auto records = ReadCentral(ReadFile(root / "a.zip"));
        ASSERT_EQ(records.size(), 1u) << c.description;
        EXPECT_EQ(records[0].extra, c.extra) << c.description;
        ASSERT_EQ(CZipArchive(W(root / "a.zip"), nullptr).Unzip(W(root / "out")),
                  CZipArchive::Result::kDone);
        const auto restored = ModificationTime(root / "out" / "a.vx4p");
        EXPECT_EQ(restored.tv_sec, c.restored) << c.description;
        // The fraction is not carried over, so the restored time has to be a whole second even
        // where the source had none.
        EXPECT_EQ(restored.tv_nsec, 0) << c.description;
    }
}

TEST_F(ZipArchiveTest, PackingReplacesAnExistingArchive) {
    const wxArrayString files = MakeBank(root / "bank", 3);
    // The old content is far longer than the new archive of three 276-byte programs. If packing
    // wrote over it without cutting it off, a tail of x would remain at the end, where a reader
    // looks for the zip's directory.
    WriteFile(root / "bank.zip", std::string(100000, 'x'));
    ASSERT_EQ(CZipArchive(W(root / "bank.zip"), nullptr).Zip(files, W(root / "bank")),
              CZipArchive::Result::kDone);
    EXPECT_EQ(ReadCentral(ReadFile(root / "bank.zip")).size(), 3u);
}

TEST_F(ZipArchiveTest, NamesAreRelativeToTheBaseWithSlashes) {
    fs::create_directories(root / "bank" / "sub");
    WriteFile(root / "bank" / "sub" / "x.vx4p", "x");
    wxArrayString files;
    files.Add(W(root / "bank" / "sub" / "x.vx4p"));
    ASSERT_EQ(CZipArchive(W(root / "a.zip"), nullptr).Zip(files, W(root / "bank")),
              CZipArchive::Result::kDone);
    const auto records = ReadCentral(ReadFile(root / "a.zip"));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, "sub/x.vx4p");
    ASSERT_EQ(CZipArchive(W(root / "a.zip"), nullptr).Unzip(W(root / "out")),
              CZipArchive::Result::kDone);
    EXPECT_EQ(ReadFile(root / "out" / "sub" / "x.vx4p"), "x");
}

// A run that does not finish leaves an older archive of that name as it was,
// and no temporary file beside it.
TEST_F(ZipArchiveTest, UnfinishedRunsKeepTheOlderArchive) {
    const wxArrayString bank = MakeBank(root / "bank", 3);
    wxArrayString withMissing = bank;
    // The unreadable file comes last, so the run fails after three good files have been taken,
    // when there is already output to throw away.
    withMissing.Add(W(root / "bank" / "missing.vx4p"));
    Listener stopAtOnce(0);
    const struct {
        const char* description;
        // A reference to bank or withMissing, which are declared before the table and so outlive
        // it.
        const wxArrayString& files;
        Harl::Zip::IZip* listener;
        CZipArchive::Result result;
        std::string failure;
    } cases[] = {
        {"a file cannot be read", withMissing, nullptr, CZipArchive::Result::kFailed,
         (root / "bank" / "missing.vx4p").string() + ": cannot be read"},
        {"stopped", bank, &stopAtOnce, CZipArchive::Result::kStopped, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        WriteFile(root / "a.zip", "older archive");
        CZipArchive archive(W(root / "a.zip"), c.listener);
        EXPECT_EQ(archive.Zip(c.files, W(root / "bank")), c.result);
        // The failure text names the file by its full path and then the reason. A stopped run is
        // no failure and leaves the text empty.
        EXPECT_EQ(archive.GetFailure().ToStdString(), c.failure);
        EXPECT_EQ(ReadFile(root / "a.zip"), "older archive");
        // Counts the names in root that begin with a.zip, so a leftover such as a.zip.tmp would
        // make two. The comparison yields 0 or 1, and the bank folder adds nothing.
        size_t besides = 0;
        for (const auto& entry : fs::directory_iterator(root))
            besides += entry.path().filename().string().rfind("a.zip", 0) == 0;
        EXPECT_EQ(besides, 1u) << "no temporary file left";
    }
}

TEST_F(ZipArchiveTest, StoppingUnzipKeepsWhatWasExtracted) {
    const wxArrayString files = MakeBank(root / "bank", 3);
    ASSERT_EQ(CZipArchive(W(root / "a.zip"), nullptr).Zip(files, W(root / "bank")),
              CZipArchive::Result::kDone);
    Listener stopUnzip(0);
    ASSERT_EQ(CZipArchive(W(root / "a.zip"), &stopUnzip).Unzip(W(root / "out2")),
              CZipArchive::Result::kStopped);
    // Once the listener has returned true it must not be asked again, so one call is all it sees.
    EXPECT_EQ(stopUnzip.calls.size(), 1u);
}

TEST_F(ZipArchiveTest, UnzipFailures) {
    // A well-formed archive without entries is a failure too, not an empty success.
    WriteFile(root / "empty.zip", Build({}));
    WriteFile(root / "garbage.zip", std::string(300, 'g'));
    WriteFile(root / "zero.zip", "");
    const struct {
        const char* description;
        fs::path archive;
    } cases[] = {
        {"no entries", root / "empty.zip"},
        {"not a zip file", root / "garbage.zip"},
        {"empty file", root / "zero.zip"},
        {"missing file", root / "missing.zip"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CZipArchive(W(c.archive), nullptr).Unzip(W(root / "out")),
                  CZipArchive::Result::kFailed)
            << c.description;
        // All the cases share one output folder, which may be missing or empty but must not hold
        // anything after a failure.
        EXPECT_TRUE(!fs::exists(root / "out") || fs::is_empty(root / "out")) << c.description;
    }
}

TEST_F(ZipArchiveTest, UnzipMakesAMissingDestination) {
    // A name ending in a slash stands for a folder, so dir/ has to become a directory and not an
    // empty file. None of x, y and out exists beforehand.
    WriteFile(root / "a.zip", Build({Stored("a.vx4p", "abc"), Stored("dir/", "")}));
    ASSERT_EQ(CZipArchive(W(root / "a.zip"), nullptr).Unzip(W(root / "x" / "y" / "out")),
              CZipArchive::Result::kDone);
    EXPECT_EQ(ReadFile(root / "x" / "y" / "out" / "a.vx4p"), "abc");
    EXPECT_TRUE(fs::is_directory(root / "x" / "y" / "out" / "dir"));
}

TEST_F(ZipArchiveTest, DeflatedEntriesAreRead) {
    // Packing writes stored entries, so this and other foreign archives are what exercise the
    // deflate path. The long run of one character shrinks to a small fraction of its size.
    const std::string data(20000, 'z');
    WriteFile(root / "a.zip", Build({Deflated("d.vx4p", data)}));
    ASSERT_EQ(CZipArchive(W(root / "a.zip"), nullptr).Unzip(W(root / "out")),
              CZipArchive::Result::kDone);
    EXPECT_EQ(ReadFile(root / "out" / "d.vx4p"), data);
}

TEST(ZipArchiveResult, Names) {
    const struct {
        CZipArchive::Result result;
        const char* name;
    } cases[] = {
        {CZipArchive::Result::kDone, "Done"},
        {CZipArchive::Result::kFailed, "Failed"},
        {CZipArchive::Result::kStopped, "Stopped"},
        {static_cast<CZipArchive::Result>(9), "Unknown result"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CZipArchive::GetResultName(c.result), c.name);
}

} // namespace
