// Crafted archives: nothing may land outside the destination, no link is made, damaged
// or oversized entries end the run and leave nothing behind, and the toolkit's log
// stays silent.
#include "harl/zip/central_directory.h"
#include "harl/zip/zip_archive.h"
#include "tests/harl/zip/raw_zip.h"
#include "tests/harl/zip/zip_fixture.h"

#include <wx/log.h>

namespace {

using namespace ZipTest;
using Harl::Zip::CZipArchive;

// Bytes on disk below a folder.
uint64_t BytesBelow(const fs::path& folder) {
    // A folder that does not exist sets the error code and counts as 0 bytes, so the watch can
    // look before the destination has been made.
    uint64_t bytes = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator item(folder, error), end; !error && item != end;
         item.increment(error))
        if (item->is_regular_file())
            bytes += item->file_size();
    return bytes;
}

// Looks at the destination after every block: the most it ever held.
class DiskWatch : public Harl::Zip::IZip {
public:
    // Needs the destination's path in advance, since it measures the disk itself and does not rely
    // on the percentage it is passed.
    explicit DiskWatch(fs::path folder_) : folder(std::move(folder_)) {}
    bool OnProgress(double) override {
        // Keeps the peak, because a failed run deletes its output and a look afterwards would find
        // nothing. Returning false lets the run go on to its own end.
        most = std::max(most, BytesBelow(folder));
        return false;
    }
    fs::path folder;
    uint64_t most = 0;
};

class ZipHardeningTest : public ZipFixture {
protected:
    // Writes the entries to root/crafted.zip, replacing the archive of the case before, and
    // unpacks it into Destination(). The watch may be null when a test does not care about the
    // disk.
    CZipArchive::Result Unzip(const std::vector<RawEntry>& entries,
                              Harl::Zip::IZip* watch = nullptr) {
        WriteFile(root / "crafted.zip", Build(entries));
        return CZipArchive(W(root / "crafted.zip"), watch).Unzip(W(Destination()));
    }
    // Three levels below root, so names that climb out still land inside the scratch folder where
    // the tests can see them: ../evil.txt would reach deep/er and ../../evil.txt would reach deep.
    fs::path Destination() const { return root / "deep" / "er" / "dest"; }
    // A failed run takes away the folders it made: only the archive stays.
    void ExpectNothingLeft(const std::string& description) {
        for (const auto& item : fs::directory_iterator(root))
            EXPECT_EQ(item.path(), root / "crafted.zip") << description;
    }
};

// 50 MB of zeros deflate to some 48 kB: an archive of that size could fill a disk.
const RawEntry& FiftyMegabyteBomb() {
    // Built once and shared, as deflating 50 MB takes time; the tests change copies and leave this
    // one as it is.
    static const RawEntry bomb = Deflated("bomb.vx4p", std::string(50 * 1000 * 1000, '\0'));
    return bomb;
}

TEST_F(ZipHardeningTest, BombIsRefusedBeforeMoreThanTheEntryBoundIsWritten) {
    // Makes sure the sample really is small on disk, so its compressed size alone gives no reason
    // to refuse it.
    ASSERT_LT(FiftyMegabyteBomb().stored.size(), 64u * 1000u);
    RawEntry honest = FiftyMegabyteBomb();
    RawEntry small = FiftyMegabyteBomb();
    // Changes the declared size alone; the data still expands to 50 MB. The reader therefore has
    // to count what comes out and cannot rely on the header.
    small.size = 300;
    RawEntry atTheBound = FiftyMegabyteBomb();
    // A declared size equal to the bound is allowed, so a check of the header lets this entry pass
    // and the limit has to hold while the data is being expanded.
    atTheBound.size = Harl::Zip::kMaxEntrySize;
    RawEntry overTheBound = Stored("big.vx4p", std::string(Harl::Zip::kMaxEntrySize + 1, 'b'));
    const struct {
        const char* description;
        std::vector<RawEntry> entries;
    } cases[] = {
        {"declares its 50 MB", {honest}},
        {"declares 300 bytes", {Stored("good.vx4p", "ok"), small}},
        {"declares the bound", {Stored("good.vx4p", "ok"), atTheBound}},
        {"stored, one byte over the bound", {overTheBound}},
    };
    for (const auto& c : cases) {
        DiskWatch watch(Destination());
        EXPECT_EQ(Unzip(c.entries, &watch), CZipArchive::Result::kFailed) << c.description;
        // The 2 is the content "ok" of the good entry that may already be on disk beside the
        // partly written one.
        EXPECT_LE(watch.most, Harl::Zip::kMaxEntrySize + 2u) << c.description;
        ExpectNothingLeft(c.description);
    }
}

TEST_F(ZipHardeningTest, EntriesUpToTheBoundsAreExtracted) {
    // Exactly the bound has to pass, both deflated and stored; the test above covers one byte
    // more.
    const std::string largest(Harl::Zip::kMaxEntrySize, 'x');
    ASSERT_EQ(Unzip({Deflated("deflated.vx4p", largest), Stored("stored.vx4p", largest)}),
              CZipArchive::Result::kDone);
    EXPECT_EQ(ReadFile(Destination() / "deflated.vx4p"), largest);
    EXPECT_EQ(ReadFile(Destination() / "stored.vx4p"), largest);
}

// Two limits are tried, the number of entries and the sum of their sizes. Each case first fills
// its limit exactly, then adds a single one-byte entry that has to turn the whole archive down.
TEST_F(ZipHardeningTest, ArchiveAtTheBoundsIsExtractedOneEntryMoreIsRefusedUnwritten) {
    const struct {
        const char* description;
        uint64_t entries;
        std::string data;
    } cases[] = {
        {"as many entries as allowed", Harl::Zip::kMaxEntries, "x"},
        {"as many bytes as allowed", Harl::Zip::kMaxTotalSize / Harl::Zip::kMaxEntrySize,
         std::string(Harl::Zip::kMaxEntrySize, 'x')},
    };
    for (const auto& c : cases) {
        std::vector<RawEntry> entries;
        for (uint64_t i = 0; i < c.entries; ++i)
            entries.push_back(Stored("p" + std::to_string(i), c.data));
        ASSERT_EQ(Unzip(entries), CZipArchive::Result::kDone) << c.description;
        EXPECT_EQ(std::distance(fs::directory_iterator(Destination()), fs::directory_iterator()),
                  static_cast<std::ptrdiff_t>(c.entries))
            << c.description;

        // The successful run's folders have to go first: a failed run removes what it made itself,
        // so older ones would stay and ExpectNothingLeft would report them.
        fs::remove_all(root / "deep");
        entries.push_back(Stored("one more", "x"));
        DiskWatch watch(Destination());
        EXPECT_EQ(Unzip(entries, &watch), CZipArchive::Result::kFailed) << c.description;
        // Zero bytes at every look means the limits were checked before extraction began, not when
        // the extra entry's turn came.
        EXPECT_EQ(watch.most, 0u) << c.description;
        ExpectNothingLeft(c.description);
    }
}

TEST_F(ZipHardeningTest, FailureKeepsWhatTheDestinationHeldBefore) {
    fs::create_directories(Destination() / "old");
    WriteFile(Destination() / "old" / "keep.vx4p", "kept");
    RawEntry wrongCrc = Stored("new/crc.vx4p", "some data");
    // Flipping one bit gives a checksum that is certain to differ from the right one.
    wrongCrc.crc ^= 1;
    // The damaged entry comes last, so two good files are already out when the run fails. Both
    // have to go, and so does the folder new that the run made, while old was there before and
    // stays with its content.
    EXPECT_EQ(Unzip({Stored("new/a.vx4p", "a"), Stored("old/b.vx4p", "b"), wrongCrc}),
              CZipArchive::Result::kFailed);
    EXPECT_EQ(ReadFile(Destination() / "old" / "keep.vx4p"), "kept");
    EXPECT_FALSE(fs::exists(Destination() / "old" / "b.vx4p"));
    EXPECT_FALSE(fs::exists(Destination() / "new"));
}

// Both separators are tried, since a backslash is an ordinary character on Linux but divides
// folders on Windows. The run has to fail as a whole; skipping the bad entry and reporting success
// would not do.
TEST_F(ZipHardeningTest, UnsafeNamesFailAndWriteNothingOutside) {
    const struct {
        const char* description;
        std::string name;
    } cases[] = {
        {"leading slash", "/zip_hardening_evil_1.txt"},
        {"leading backslash", "\\zip_hardening_evil_2.txt"},
        {"drive letter", "C:zip_hardening_evil_3.txt"},
        {"drive letter and backslash", "C:\\zip_hardening_evil_4.txt"},
        {"parent", "../evil.txt"},
        {"parent twice", "../../evil.txt"},
        {"parent with backslash", "..\\..\\evil.txt"},
        {"parent inside", "a/../../../evil.txt"},
        {"parent inside, backslashes", "a\\..\\..\\..\\evil.txt"},
        {"mixed separators", "a/..\\../../evil.txt"},
        {"bare parent", ".."},
        {"trailing parent", "a/.."},
        {"empty name", ""},
    };
    for (const auto& c : cases) {
        fs::remove_all(Destination());
        // A good entry first: the run fails on the bad one whatever came before.
        EXPECT_EQ(Unzip({Stored("good.vx4p", "ok"), Stored(c.name, "evil")}),
                  CZipArchive::Result::kFailed)
            << c.description;
        // The archive and the two parent folders of the destination are the only paths that may
        // exist outside it.
        for (const auto& p : FilesOutside(Destination()))
            EXPECT_TRUE(p == root / "crafted.zip" || p == root / "deep" ||
                        p == root / "deep" / "er")
                << c.description << ": " << p;
        EXPECT_FALSE(fs::exists(root / "deep" / "er" / "evil.txt")) << c.description;
        EXPECT_FALSE(fs::exists(root / "deep" / "evil.txt")) << c.description;
        EXPECT_FALSE(fs::exists(root / "evil.txt")) << c.description;
        // Covers the names with a leading separator, which would end up in the root of the file
        // system, outside the scratch folder that the loop above searches.
        EXPECT_FALSE(fs::exists("/" + fs::path(c.name).filename().string()) &&
                     c.name.find("zip_hardening_evil") != std::string::npos)
            << c.description;
    }
}

// Two dots matter only as a whole path component, so ..foo and foo..bar are plain names. A single
// dot means the same folder, and ./a/b.vx4p comes out as a/b.vx4p.
TEST_F(ZipHardeningTest, HarmlessDotsAreExtracted) {
    ASSERT_EQ(Unzip({Stored("..foo", "1"), Stored("foo..bar", "2"), Stored("./a/b.vx4p", "3")}),
              CZipArchive::Result::kDone);
    EXPECT_EQ(ReadFile(Destination() / "..foo"), "1");
    EXPECT_EQ(ReadFile(Destination() / "foo..bar"), "2");
    EXPECT_EQ(ReadFile(Destination() / "a" / "b.vx4p"), "3");
}

TEST_F(ZipHardeningTest, LinkEntryIsRefused) {
    // The two values differ in the high byte, which names the system that made the entry. The
    // refusal must not depend on it.
    for (uint16_t madeBy : {static_cast<uint16_t>((3 << 8) | 20), static_cast<uint16_t>(20)}) {
        fs::remove_all(Destination());
        // The link's content is its target, here root. If the link were made, the second entry
        // would be written through it as root/escaped.txt.
        RawEntry link = Stored("link", root.string());
        link.madeBy = madeBy;
        link.externalAttributes = 0120777u << 16;
        EXPECT_EQ(Unzip({link, Stored("link/escaped.txt", "evil")}), CZipArchive::Result::kFailed)
            << madeBy;
        // symlink_status looks at the link itself; a plain status would follow it and report the
        // target.
        EXPECT_FALSE(fs::is_symlink(fs::symlink_status(Destination() / "link"))) << madeBy;
        EXPECT_FALSE(fs::exists(root / "escaped.txt")) << madeBy;
    }
}

TEST_F(ZipHardeningTest, DamagedEntriesEndTheRun) {
    RawEntry wrongCrc = Stored("crc.vx4p", "some data");
    wrongCrc.crc ^= 1;
    RawEntry shortData = Stored("short.vx4p", "0123456789");
    // Only the data is cut to five bytes; the header goes on declaring ten, so the reader would
    // run into whatever follows.
    shortData.stored = "01234";
    RawEntry pastTheEnd = Stored("past.vx4p", "0123456789");
    pastTheEnd.compressedSize = pastTheEnd.size = 0x7FFFFFF0;
    // The low three bits of 0xFF announce a final block of type 3, which deflate reserves, so
    // decoding fails on the first byte.
    RawEntry badDeflate = Stored("deflate.vx4p", std::string(64, '\xFF'));
    badDeflate.method = 8;
    RawEntry unknownMethod = Stored("method.vx4p", "abc");
    unknownMethod.method = 99;
    const struct {
        const char* description;
        RawEntry entry;
    } cases[] = {
        {"wrong CRC", wrongCrc},
        {"data shorter than declared", shortData},
        {"declared size runs past the archive's end", pastTheEnd},
        {"broken deflate data", badDeflate},
        {"unknown method", unknownMethod},
    };
    for (const auto& c : cases) {
        // The good entry in front shows that files already extracted are removed when a later one
        // turns out damaged.
        EXPECT_EQ(Unzip({Stored("good.vx4p", "ok"), c.entry}), CZipArchive::Result::kFailed)
            << c.description;
        ExpectNothingLeft(c.description);
    }
}

// Counts whatever the toolkit tries to log.
class CountingLog : public wxLog {
public:
    int count = 0;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override {
        // Lower levels are more serious in wxWidgets. Errors, warnings, messages and information
        // count; debug and trace output does not.
        if (level <= wxLOG_Info)
            ++count;
    }
};

TEST_F(ZipHardeningTest, ReaderComplaintsStayOutOfTheLog) {
    auto* counting = new CountingLog;
    // The previous target is handed back and now belongs to the test, which has to reinstate it.
    wxLog* old = wxLog::SetActiveTarget(counting);
    std::string truncated = Build({Stored("a.vx4p", std::string(1000, 'a'))});
    // The cut falls inside the entry's 1000 bytes of data, so the directory at the end of the
    // archive is lost.
    truncated.resize(500);
    WriteFile(root / "truncated.zip", truncated);
    WriteFile(root / "garbage.zip", std::string(1000, 'P'));
    RawEntry wrongCrc = Stored("crc.vx4p", "data");
    wrongCrc.crc ^= 1;
    WriteFile(root / "crc.zip", Build({wrongCrc}));
    for (const char* name : {"truncated.zip", "garbage.zip", "crc.zip", "missing.zip"})
        EXPECT_EQ(CZipArchive(W(root / name), nullptr).Unzip(W(Destination())),
                  CZipArchive::Result::kFailed)
            << name;
    // The old target returns before the counter is deleted, so the toolkit is never left with a
    // dangling pointer.
    wxLog::SetActiveTarget(old);
    EXPECT_EQ(counting->count, 0);
    delete counting;
}

} // namespace
