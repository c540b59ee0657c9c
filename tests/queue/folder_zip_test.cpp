// The folder steps of a bank job: packing a work folder and unpacking an archive.
#include "harl/zip/zip_archive.h"
#include "queue/folder_zip.h"
#include "queue/silent_zip_progress.h"
#include "tests/support/scratch_folder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// Gives each test a work folder to pack from and a dest folder to unpack into. Archives are put
// beside them in the root, so an archive never becomes part of the folder being packed.
class FolderZipTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root / "work");
        fs::create_directories(root / "dest");
    }
    static wxString W(const fs::path& p) { return wxString(p.string()); }
    // Writes n files numbered from 000 to n - 1. Each holds its own number, so contents that end
    // up under the wrong name are noticed. Calling it again with a smaller n rewrites the first
    // files and removes none.
    void MakeBank(int n) {
        for (int i = 0; i < n; ++i) {
            char name[32];
            std::snprintf(name, sizeof(name), "Program %03d.vx4p", i);
            std::ofstream(root / "work" / name) << "program " << i;
        }
    }
    BevraTest::CScratchFolder scratch{"folder_zip_test"};
    // Initialised from the scratch folder, so it has to be declared after it.
    const fs::path root = scratch.Path();
};

// Neither step is run, so the archive path need not exist. Until a run sets a text of its own, a
// step reports the general one.
TEST_F(FolderZipTest, BaseStateOfTheSteps) {
    std::unique_ptr<Queue::CQueueEntryBase> zip(
        new Queue::CFolderZip(W(root / "work"), W(root / "a")));
    std::unique_ptr<Queue::CQueueEntryBase> unzip(
        new Queue::CFolderUnzip(W(root / "a"), W(root / "dest")));
    for (const auto* entry : {zip.get(), unzip.get()})
        EXPECT_EQ(entry->GetErrorText(), "Unknown error");
    // Both folder steps are immediate, unlike the program steps, whose Run only sends a message
    // and leaves the answer to come later.
    EXPECT_TRUE(zip->IsImmediate());
    EXPECT_TRUE(unzip->IsImmediate());
    EXPECT_FALSE(Queue::CSilentZipProgress::Instance().OnProgress(0.0));
    EXPECT_FALSE(Queue::CSilentZipProgress::Instance().OnProgress(100.0));
    EXPECT_EQ(&Queue::CSilentZipProgress::Instance(), &Queue::CSilentZipProgress::Instance());
}

TEST_F(FolderZipTest, BankRoundTrip) {
    MakeBank(50);
    Queue::CFolderZip zip(W(root / "work"), W(root / "bank.vx4_bank"));
    // The runs are asserted rather than expected, because everything after them reads what they
    // produced.
    ASSERT_EQ(zip.Run(), Queue::StepResult::kOk) << zip.GetErrorText();
    Queue::CFolderUnzip unzip(W(root / "bank.vx4_bank"), W(root / "dest"));
    ASSERT_EQ(unzip.Run(), Queue::StepResult::kOk) << unzip.GetErrorText();
    // A set makes the check independent of the order of unpacking, and a path listed twice would
    // leave fewer than 50 entries.
    std::set<std::string> listed;
    for (const wxString& file : unzip.GetFiles())
        listed.insert(file.ToStdString());
    ASSERT_EQ(listed.size(), 50u);
    // Walking the source finds any file that was lost, while the count of 50 above rules out extra
    // names in the list.
    for (const auto& item : fs::directory_iterator(root / "work")) {
        const fs::path copy = root / "dest" / item.path().filename();
        // The list holds full paths in the destination folder, not the names stored in the
        // archive.
        EXPECT_EQ(listed.count(copy.string()), 1u) << copy;
        // A copy that was not written reads as an empty string, which differs from the source
        // text, so no separate check for its existence is needed.
        std::ifstream a(item.path()), b(copy);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}),
                  std::string(std::istreambuf_iterator<char>(b), {}));
    }
}

// The bank's own check counts the files and names the number: the archive layer
// must hand over a bank of 51 files rather than refuse it.
TEST_F(FolderZipTest, ArchiveWithMoreFilesThanABankIsUnpacked) {
    // One file more than the round trip packs, numbered 000 to 050.
    MakeBank(51);
    Queue::CFolderZip zip(W(root / "work"), W(root / "big.vx4_bank"));
    ASSERT_EQ(zip.Run(), Queue::StepResult::kOk) << zip.GetErrorText();
    Queue::CFolderUnzip unzip(W(root / "big.vx4_bank"), W(root / "dest"));
    ASSERT_EQ(unzip.Run(), Queue::StepResult::kOk) << unzip.GetErrorText();
    EXPECT_EQ(unzip.GetFiles().size(), 51u);
}

// The cases run in order on the same work folder. It holds just a hidden file until the last case
// adds a program, so the empty-bank case has to come before that one.
TEST_F(FolderZipTest, ZipFailures) {
    // Stands at the target path of the empty-bank case, to show below that a refused job leaves an
    // earlier archive as it was.
    std::ofstream(root / "old.vx4_bank") << "old archive";
    std::ofstream(root / "work" / ".hidden") << "not packed";
    const struct {
        const char* description;
        fs::path source;
        fs::path archive;
        std::string text;
        Queue::StepResult result;
    } cases[] = {
        {"missing source", root / "missing", root / "a.vx4_bank", "Source folder does not exist",
         Queue::StepResult::kFailed},
        {"only hidden files", root / "work", root / "old.vx4_bank",
         "Bank does not contain any files", Queue::StepResult::kEmptyBank},
        {"archive cannot be made", root / "work", root / "no" / "such" / "a.vx4_bank",
         "Unable to create archive " + (root / "no" / "such" / "a.vx4_bank").string() +
             ": No such file or directory",
         Queue::StepResult::kFailed},
    };
    for (const auto& c : cases) {
        // True when the expected text starts with these words. The work folder then needs a real
        // file, since with hidden files alone the step can end as an empty bank and never report
        // the archive path.
        if (c.text.rfind("Unable to create archive", 0) == 0)
            MakeBank(1);
        Queue::CFolderZip zip(W(c.source), W(c.archive));
        EXPECT_EQ(zip.Run(), c.result) << c.description;
        EXPECT_EQ(zip.GetErrorText().ToStdString(), c.text) << c.description;
    }
    // Reads the whole file back: the empty-bank result must come without the old archive being
    // truncated or replaced.
    std::ifstream old(root / "old.vx4_bank");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old archive");
}

// Each failure has to leave the file list empty, so a caller cannot take up files from a failed
// run.
TEST_F(FolderZipTest, UnzipFailures) {
    std::ofstream(root / "garbage.vx4_bank") << "not a zip";
    // An archive that holds only a folder entry yields no files.
    {
        const unsigned char bytes[] = {
            0x50, 0x4b, 0x03, 0x04, 20,   0,    0,    0,    0,    0, 0, 0, 0x21, 0x50, 0,   0,
            0,    0,    0,    0,    0,    0,    0,    0,    0,    0, 4, 0, 0,    0,    's', 'u',
            'b',  '/',  0x50, 0x4b, 0x01, 0x02, 20,   0,    20,   0, 0, 0, 0,    0,    0,   0,
            0x21, 0x50, 0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0,    0,    4,   0,
            0,    0,    0,    0,    0,    0,    0,    0,    0x10, 0, 0, 0, 0,    0,    0,   0,
            's',  'u',  'b',  '/',  0x50, 0x4b, 0x05, 0x06, 0,    0, 0, 0, 1,    0,    1,   0,
            50,   0,    0,    0,    34,   0,    0,    0,    0,    0};
        std::ofstream out(root / "dir.vx4_bank", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes), sizeof(bytes));
    }
    // In the first case both paths are bad, as the garbage file is no archive either. The expected
    // text names the destination, so that is the problem reported first. The second and third
    // cases share one text: a file that is not a zip and a file that does not exist are not told
    // apart.
    const struct {
        const char* description;
        fs::path archive;
        fs::path destination;
        const char* text;
    } cases[] = {
        {"missing destination", root / "garbage.vx4_bank", root / "missing",
         "Destination folder does not exist"},
        {"not an archive", root / "garbage.vx4_bank", root / "dest", "Unable to unzip archive"},
        {"missing archive", root / "missing.vx4_bank", root / "dest", "Unable to unzip archive"},
        {"no files", root / "dir.vx4_bank", root / "dest", "No files in archive"},
    };
    for (const auto& c : cases) {
        Queue::CFolderUnzip unzip(W(c.archive), W(c.destination));
        EXPECT_EQ(unzip.Run(), Queue::StepResult::kFailed) << c.description;
        EXPECT_EQ(unzip.GetErrorText(), c.text) << c.description;
        EXPECT_TRUE(unzip.GetFiles().empty()) << c.description;
    }
    // The step reports a missing destination and does not create it.
    EXPECT_FALSE(fs::exists(root / "missing"));
}

} // namespace
