// Crafted archives: nothing may land outside the destination, no link is made, damaged
// or oversized entries end the run, and the toolkit's log stays silent.
#include "harl/zip/zip_archive.h"
#include "tests/harl/zip/raw_zip.h"
#include "tests/harl/zip/zip_fixture.h"

#include <wx/log.h>

namespace {

using namespace ZipTest;
using Harl::Zip::CZipArchive;

class ZipHardeningTest : public ZipFixture {
protected:
    CZipArchive::Result Unzip(const std::vector<RawEntry>& entries) {
        WriteFile(root / "crafted.zip", Build(entries));
        return CZipArchive(W(root / "crafted.zip"), nullptr).Unzip(W(Destination()));
    }
    fs::path Destination() const { return root / "deep" / "er" / "dest"; }
};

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
        EXPECT_EQ(Unzip({Stored("good.vx4p", "ok"), Stored(c.name, "evil")}), CZipArchive::kFailed)
            << c.description;
        for (const auto& p : FilesOutside(Destination()))
            EXPECT_TRUE(p == root / "crafted.zip" || p == root / "deep" ||
                        p == root / "deep" / "er")
                << c.description << ": " << p;
        EXPECT_FALSE(fs::exists(root / "deep" / "er" / "evil.txt")) << c.description;
        EXPECT_FALSE(fs::exists(root / "deep" / "evil.txt")) << c.description;
        EXPECT_FALSE(fs::exists(root / "evil.txt")) << c.description;
        EXPECT_FALSE(fs::exists("/" + fs::path(c.name).filename().string()) &&
                     c.name.find("zip_hardening_evil") != std::string::npos)
            << c.description;
    }
}

TEST_F(ZipHardeningTest, HarmlessDotsAreExtracted) {
    ASSERT_EQ(Unzip({Stored("..foo", "1"), Stored("foo..bar", "2"), Stored("./a/b.vx4p", "3")}),
              CZipArchive::kDone);
    EXPECT_EQ(ReadFile(Destination() / "..foo"), "1");
    EXPECT_EQ(ReadFile(Destination() / "foo..bar"), "2");
    EXPECT_EQ(ReadFile(Destination() / "a" / "b.vx4p"), "3");
}

TEST_F(ZipHardeningTest, LinkEntryIsRefused) {
    for (uint16_t madeBy : {static_cast<uint16_t>((3 << 8) | 20), static_cast<uint16_t>(20)}) {
        fs::remove_all(Destination());
        RawEntry link = Stored("link", root.string());
        link.madeBy = madeBy;
        link.externalAttributes = 0120777u << 16;
        EXPECT_EQ(Unzip({link, Stored("link/escaped.txt", "evil")}), CZipArchive::kFailed)
            << madeBy;
        EXPECT_FALSE(fs::is_symlink(fs::symlink_status(Destination() / "link"))) << madeBy;
        EXPECT_FALSE(fs::exists(root / "escaped.txt")) << madeBy;
    }
}

TEST_F(ZipHardeningTest, EntryInflatingFarBeyondItsDeclaredSizeFails) {
    RawEntry bomb = Deflated("bomb.vx4p", std::string(10 * 1024 * 1024, '\0'));
    bomb.size = 100;
    EXPECT_EQ(Unzip({bomb}), CZipArchive::kFailed);
    const fs::path written = Destination() / "bomb.vx4p";
    EXPECT_TRUE(!fs::exists(written) || fs::file_size(written) <= 100u);
}

TEST_F(ZipHardeningTest, DamagedEntriesEndTheRun) {
    RawEntry wrongCrc = Stored("crc.vx4p", "some data");
    wrongCrc.crc ^= 1;
    RawEntry shortData = Stored("short.vx4p", "0123456789");
    shortData.stored = "01234";
    RawEntry pastTheEnd = Stored("past.vx4p", "0123456789");
    pastTheEnd.compressedSize = pastTheEnd.size = 0x7FFFFFF0;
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
        fs::remove_all(Destination());
        EXPECT_EQ(Unzip({c.entry}), CZipArchive::kFailed) << c.description;
    }
}

// Counts whatever the toolkit tries to log.
class CountingLog : public wxLog {
public:
    int count = 0;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override {
        if (level <= wxLOG_Info)
            ++count;
    }
};

TEST_F(ZipHardeningTest, ReaderComplaintsStayOutOfTheLog) {
    auto* counting = new CountingLog;
    wxLog* old = wxLog::SetActiveTarget(counting);
    std::string truncated = Build({Stored("a.vx4p", std::string(1000, 'a'))});
    truncated.resize(500);
    WriteFile(root / "truncated.zip", truncated);
    WriteFile(root / "garbage.zip", std::string(1000, 'P'));
    RawEntry wrongCrc = Stored("crc.vx4p", "data");
    wrongCrc.crc ^= 1;
    WriteFile(root / "crc.zip", Build({wrongCrc}));
    for (const char* name : {"truncated.zip", "garbage.zip", "crc.zip", "missing.zip"})
        EXPECT_EQ(CZipArchive(W(root / name), nullptr).Unzip(W(Destination())),
                  CZipArchive::kFailed)
            << name;
    wxLog::SetActiveTarget(old);
    EXPECT_EQ(counting->count, 0);
    delete counting;
}

} // namespace
