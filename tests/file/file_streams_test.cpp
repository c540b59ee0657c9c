// Base file streams, type tags and error texts.
#include "file/error_codes.h"
#include "file/vesk_file_stream.h"
#include "tests/support/scratch_folder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;

namespace {

// Checks the base streams, which pass file contents through unchanged, with no header or checksum,
// and derive the record from the file name alone. The fixture gives the tests a scratch folder,
// where they prepare files with the standard library before opening the streams on them. The error
// texts are tested separately without the fixture.
class FileStreamsTest : public ::testing::Test {
protected:
    wxString Path(const std::string& name) const { return wxString((folder / name).string()); }

    BevraTest::CScratchFolder scratch{"file_streams_test"};
    const fs::path folder = scratch.Path();
};

// Codes outside 0 to 11 must fall back to a fixed text instead of indexing past a table, hence the
// negative and extreme values.
TEST(ErrorStringTest, EveryCodeHasItsText) {
    const struct {
        int32_t code;
        const char* text;
    } cases[] = {
        {0, "Success"},
        {1, "Error"},
        {2, "Header error"},
        {3, "Checksum error (File seems broken)"},
        {4, "Argument error"},
        {5, "File error"},
        {6, "Internal error"},
        {7, "Tag error"},
        {8, "Version error"},
        {9, "Memory error"},
        {10, "Stream read error"},
        {11, "Stream EOF error"},
        {12, "Undefined error"},
        {-1, "Undefined error"},
        {INT32_MIN, "Undefined error"},
        {INT32_MAX, "Undefined error"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(File::GetErrorString(static_cast<File::ErrorCode>(c.code)), c.text)
            << "code " << c.code;
}

// The tag takes up to four characters after the last dot, first character in the highest byte, and
// fills the rest with zeros: "ab" gives 0x61620000, "abcdef" is cut to "abcd". Without a dot it is
// 0.
TEST_F(FileStreamsTest, ReadInfoGivesTheTypeTagOfTheExtension) {
    const struct {
        const char* description;
        const char* name;
        uint32_t tag;
    } cases[] = {
        {"program file", "Program 003.vx4p", 0x76783470},
        {"no dot", "noext", 0},
        {"two dots: last part only", "a.b.c", 0x63000000},
        {"long extension: first four", "x.abcdef", 0x61626364},
        {"short extension", "x.ab", 0x61620000},
    };
    for (const auto& c : cases) {
        File::FileInfo info;
        // The 7s prove that ReadInfo overwrites every field and doesn't just leave defaults
        // standing.
        info.value0 = 7;
        info.value1 = 7;
        info.value2 = 7;
        info.value3 = 7;
        // The file does not exist: the base still answers from the name alone.
        File::CVeskFileInputStream in(Path(c.name), &info);
        EXPECT_EQ(in.ReadInfo(), File::ErrorCode::kSuccess) << c.description;
        EXPECT_EQ(info.typeTag, c.tag) << c.description;
        EXPECT_EQ(info.value0, 0u) << c.description;
        EXPECT_EQ(info.value1, 0) << c.description;
        // value2 is set to -1 here, unlike the other values, which become 0.
        EXPECT_EQ(info.value2, -1) << c.description;
        EXPECT_EQ(info.value3, 0) << c.description;
    }
}

TEST_F(FileStreamsTest, MissingFileKeepsCodeZeroButIsNotValid) {
    File::FileInfo info;
    File::CVeskFileInputStream in(Path("missing.vx4p"), &info);
    // The error code alone doesn't reveal a missing file on the base stream; callers have to ask
    // IsValid as well.
    EXPECT_EQ(in.GetError(), File::ErrorCode::kSuccess);
    EXPECT_FALSE(in.IsValid());
    EXPECT_EQ(in.GetName(), Path("missing.vx4p"));
}

TEST_F(FileStreamsTest, InputStreamReadsTheFileUnchanged) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is opened below.
    std::ofstream(folder / "data.txt", std::ios::binary) << "hello";
    File::FileInfo info;
    File::CVeskFileInputStream in(Path("data.txt"), &info);
    ASSERT_TRUE(in.IsValid());
    EXPECT_EQ(in.GetSize(), 5u);
    // Zero-filled, so the 5 bytes read are followed by a terminator and can be compared as a
    // string.
    char buffer[16] = {};
    in.Read(buffer, sizeof(buffer));
    EXPECT_EQ(in.LastRead(), 5u);
    EXPECT_EQ(std::string(buffer), "hello");
    // Seeking back works even after the short read above has run into the end of the file.
    EXPECT_EQ(in.SeekI(1), 1);
    EXPECT_EQ(in.TellI(), 1);
}

TEST_F(FileStreamsTest, OutputStreamEmptiesAnExistingFileAtOnce) {
    std::ofstream(folder / "old.txt", std::ios::binary) << "old content";
    File::FileInfo info;
    File::CVeskFileOutputStream out(Path("old.txt"), &info);
    EXPECT_EQ(out.GetError(), File::ErrorCode::kSuccess);
    // Measured while the stream is still open and before any Write: opening alone has already
    // discarded the 11 old bytes.
    EXPECT_EQ(fs::file_size(folder / "old.txt"), 0u);
    out.Write("new", 3);
    EXPECT_TRUE(out.Close());
    // The size is checked after Close, when all written bytes have reached the file.
    EXPECT_EQ(fs::file_size(folder / "old.txt"), 3u);
}

} // namespace
