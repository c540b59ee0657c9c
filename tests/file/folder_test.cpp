// Folder routines and the private work folder, including planted symbolic links.
#include "file/folder.h"
#include "file/temp_folder.h"
#include "tests/support/scratch_folder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/utils.h>

namespace fs = std::filesystem;

namespace {

// Every test works inside its own scratch folder and may change the three temp variables, which
// are process-wide, so SetUp records them and TearDown puts them back even after a failed
// assertion. TearDown runs before the members are destroyed.
class FolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Files of another user that a planted link points at: they must survive.
        victim = folder / "victim";
        fs::create_directories(victim / "inner");
        std::ofstream(victim / "precious.txt") << "keep";
        std::ofstream(victim / "inner" / "deep.txt") << "keep";
        // Recorded before a test can call UseTemp, together with whether each one was set at all.
        for (const char* name : {"TMPDIR", "TMP", "TEMP"}) {
            wxString value;
            // A braced list is evaluated left to right, so wxGetEnv has filled value before the
            // third element copies it. An ordinary argument list would not guarantee that order.
            saved.push_back({name, wxGetEnv(name, &value), value});
        }
    }
    void TearDown() override {
        for (const auto& s : saved) {
            // Unset and empty are different states, so a variable that was missing is removed
            // again and not left as "".
            if (s.had)
                wxSetEnv(s.name, s.value);
            else
                wxUnsetEnv(s.name);
        }
    }
    static wxString W(const fs::path& p) { return wxString(p.string()); }
    // Checks one file at the top and one a level down, so a partial deletion behind a link is
    // noticed too.
    void ExpectVictimIntact() const {
        EXPECT_TRUE(fs::exists(victim / "precious.txt"));
        EXPECT_TRUE(fs::exists(victim / "inner" / "deep.txt"));
    }
    // Null unsets a variable and "" sets it to empty. The tests need both, as the temp folder has
    // to pass over either one.
    static void UseTemp(const char* tmpdir, const char* tmp, const char* temp) {
        const char* names[] = {"TMPDIR", "TMP", "TEMP"};
        const char* values[] = {tmpdir, tmp, temp};
        for (int i = 0; i < 3; ++i) {
            if (values[i])
                wxSetEnv(names[i], values[i]);
            else
                wxUnsetEnv(names[i]);
        }
    }

    struct Saved {
        wxString name;
        bool had;
        wxString value;
    };
    std::vector<Saved> saved;
    BevraTest::CScratchFolder scratch{"folder_test"};
    // Initialised from scratch, so it has to stay declared after it: members are built in
    // declaration order.
    const fs::path folder = scratch.Path();
    fs::path victim;
};

TEST_F(FolderTest, DirExists) {
    std::ofstream(folder / "file.txt") << "x";
    // A trailing separator must not hide an existing folder, and something that exists but is a
    // regular file must not count as one.
    const struct {
        const char* description;
        wxString path;
        bool exists;
    } cases[] = {
        {"empty path", "", false},
        {"folder", W(folder), true},
        {"folder with separator", W(folder) + "/", true},
        {"file", W(folder / "file.txt"), false},
        {"missing", W(folder / "missing"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(File::DirExists(c.path), c.exists) << c.description;
}

TEST_F(FolderTest, MakeFolderCreatesMissingParents) {
    const fs::path deep = folder / "a" / "b" / "c";
    EXPECT_TRUE(File::MakeFolder(W(deep)));
    EXPECT_TRUE(fs::is_directory(deep));
    // The folder exists by now: making it again succeeds, with a trailing separator as well.
    EXPECT_TRUE(File::MakeFolder(W(deep) + "/"));
    std::ofstream(folder / "file") << "x";
    // The path exists but is a file, so success would promise a folder that nobody can write into.
    EXPECT_FALSE(File::MakeFolder(W(folder / "file")));
}

TEST_F(FolderTest, DeleteFolderRemovesEverythingHiddenIncluded) {
    const fs::path work = folder / "work";
    // Hidden entries sit at both levels. A listing that skips them would leave the folder
    // non-empty, and removing it would then fail.
    fs::create_directories(work / "sub" / ".hidden_dir");
    std::ofstream(work / ".hidden") << "x";
    std::ofstream(work / "Program 000.vx4p") << "x";
    std::ofstream(work / "sub" / ".hidden_dir" / "f") << "x";
    EXPECT_TRUE(File::DeleteFolder(W(work)));
    EXPECT_FALSE(fs::exists(work));
    EXPECT_TRUE(File::DeleteFolder(W(work))) << "a missing folder counts as deleted";
}

TEST_F(FolderTest, DeleteFolderRefusesShortPaths) {
    // A missing folder counts as deleted and would give true. So where "/ab" does not exist, false
    // shows that the path is refused before anything is looked up.
    for (const char* path : {"", "/", "C:\\", "/ab"})
        EXPECT_FALSE(File::DeleteFolder(path)) << path;
}

TEST_F(FolderTest, DeleteFolderNeverFollowsALink) {
    const fs::path work = folder / "work";
    fs::create_directories(work);
    std::ofstream(work / "mine.txt") << "x";
    // One link leads to a folder and one to a file: the first must not be descended into, and the
    // second must be unlinked without touching its target.
    fs::create_directory_symlink(victim, work / "planted");
    fs::create_symlink(victim / "precious.txt", work / "file_link");
    EXPECT_TRUE(File::DeleteFolder(W(work)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(work)));
    ExpectVictimIntact();
}

TEST_F(FolderTest, DeleteFolderOnALinkRemovesOnlyTheLink) {
    // With a trailing slash the system resolves the link itself, so a path passed on unchanged
    // would name the victim folder instead of the link.
    for (const char* suffix : {"", "/"}) {
        const fs::path link = folder / "link";
        // The link is made anew each round, which works only because the round before has removed
        // it.
        fs::create_directory_symlink(victim, link);
        EXPECT_TRUE(File::DeleteFolder(W(link) + suffix)) << "suffix '" << suffix << "'";
        // symlink_status looks at the link itself. A plain exists follows it, so a link left
        // behind with its target deleted would pass as gone.
        EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
        ExpectVictimIntact();
    }
}

TEST_F(FolderTest, TempFolderIsPrivateUniqueAndRemoved) {
    UseTemp(W(folder).c_str(), nullptr, nullptr);
    wxString first;
    {
        // The block ends the lives of both objects, so the check after it sees what their
        // destructors have left.
        File::TempFolder temp;
        ASSERT_TRUE(temp.created);
        first = temp.path;
        EXPECT_TRUE(temp.path.StartsWith(W(folder / ".bank_in_progress-"))) << temp.path;
        struct stat st;
        // lstat does not follow links, so a link to a folder would fail the S_ISDIR check below.
        ASSERT_EQ(::lstat(temp.path.fn_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // The mask drops the file type bits. What stays is 0700: the owner may do everything,
        // group and others nothing.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // Made while the first one still exists, so the two have to get along in the same parent
        // folder.
        File::TempFolder second;
        ASSERT_TRUE(second.created);
        EXPECT_NE(second.path, temp.path);
        // Content in the folder makes the destructor prove that it removes a whole tree and not
        // just an empty folder.
        std::ofstream((temp.path + "/Program 000.vx4p").ToStdString()) << "x";
        fs::create_directories((temp.path + "/sub").ToStdString());
    }
    EXPECT_FALSE(fs::exists(first.ToStdString()));
}

// Folders of runs that were killed are removed by the next one; those of a
// running process and those without an owner file yet are kept.
TEST_F(FolderTest, TempFolderRemovesTheFoldersOfRunsThatAreGone) {
    UseTemp(W(folder).c_str(), nullptr, nullptr);
    // Makes a filled folder and, unless owner is null, a file beside it named like the folder plus
    // ".owner" that holds the given text.
    const auto make = [&](const char* name, const char* owner) {
        const fs::path path = folder / name;
        fs::create_directories(path / "sub");
        std::ofstream(path / "Program 000.vx4p") << "x";
        if (owner)
            std::ofstream(folder / (std::string(name) + ".owner")) << owner;
        return path;
    };
    // Linux process numbers stay far below 999999999, so no running process can have this one. The
    // newline after the number must not spoil its reading.
    const fs::path dead = make(".bank_in_progress-dead01", "999999999\n");
    const fs::path garbled = make(".bank_in_progress-garb01", "not a pid");
    // The parent process is certainly running and is not this process, so the folder has to be
    // kept for a foreign owner.
    const fs::path alive = make(".bank_in_progress-live01", std::to_string(::getppid()).c_str());
    const fs::path fresh = make(".bank_in_progress-new001", nullptr);
    // Its owner is gone as well, but the name lacks the leading dot, so the name alone must
    // protect it.
    const fs::path other = make("bank_in_progress-dead02", "999999999");
    {
        File::TempFolder temp;
        ASSERT_TRUE(temp.created);
        EXPECT_TRUE(fs::exists((temp.path + ".owner").ToStdString()));
        EXPECT_FALSE(fs::exists(dead));
        EXPECT_FALSE(fs::exists(folder / ".bank_in_progress-dead01.owner"));
        EXPECT_FALSE(fs::exists(garbled));
        EXPECT_TRUE(fs::exists(alive));
        EXPECT_TRUE(fs::exists(fresh)) << "its maker may not have written the owner yet";
        EXPECT_TRUE(fs::exists(other)) << "not a work folder";
        // A second clean-up runs while the first folder is in use; its owner file names this
        // running process.
        File::TempFolder second;
        EXPECT_TRUE(fs::exists(temp.path.ToStdString())) << "this process's own";
    }
}

TEST_F(FolderTest, TempFolderIgnoresAPlantedLink) {
    UseTemp(W(folder).c_str(), nullptr, nullptr);
    // Another user plants the old fixed name, pointing at files of the user running us.
    fs::create_directory_symlink(victim, folder / ".bank_in_progress");
    {
        File::TempFolder temp;
        ASSERT_TRUE(temp.created);
        EXPECT_NE(temp.path, W(folder / ".bank_in_progress"));
        EXPECT_FALSE(fs::is_symlink(temp.path.ToStdString()));
    }
    ExpectVictimIntact();
    EXPECT_TRUE(fs::is_symlink(folder / ".bank_in_progress"));
}

TEST_F(FolderTest, TempFolderTakesTheFirstNonEmptyVariable) {
    const fs::path a = folder / "a", b = folder / "b", c3 = folder / "c";
    for (const auto& p : {a, b, c3})
        fs::create_directories(p);
    // The letters stand for the folders a, b and c made above; pick turns them into paths.
    const struct {
        const char* description;
        const char* tmpdir;
        const char* tmp;
        const char* temp;
        fs::path expected;
    } cases[] = {
        {"TMPDIR first", "A", "B", "C", a},
        {"TMP when TMPDIR is empty", "", "B", "C", b},
        {"TEMP when the others are unset", nullptr, nullptr, "C", c3},
    };
    for (const auto& c : cases) {
        // Maps "B" to the path of folder b with a slash at the end: 'B' - 'A' + 'a' is 'b'. Null
        // and "" both come out as an empty string, so the call below asks the row again which of
        // them it was.
        auto pick = [&](const char* v) -> std::string {
            if (!v)
                return {};
            if (!*v)
                return "";
            return (folder / std::string(1, static_cast<char>(v[0] - 'A' + 'a'))).string() + "/";
        };
        // UseTemp takes plain pointers, so the strings need names that outlive the call.
        const std::string tmpdir = pick(c.tmpdir), tmp = pick(c.tmp), temp = pick(c.temp);
        UseTemp(c.tmpdir ? tmpdir.c_str() : nullptr, c.tmp ? tmp.c_str() : nullptr,
                c.temp ? temp.c_str() : nullptr);
        File::TempFolder folderObject;
        ASSERT_TRUE(folderObject.created) << c.description;
        // The value ended in a slash, yet the path must have a single separator before the folder
        // name.
        EXPECT_TRUE(folderObject.path.StartsWith(W(c.expected / ".bank_in_progress-")))
            << c.description << ": " << folderObject.path;
    }
}

TEST_F(FolderTest, TempFolderReportsFailure) {
    UseTemp(W(folder / "missing").c_str(), nullptr, nullptr);
    File::TempFolder temp;
    EXPECT_FALSE(temp.created);
    // The missing parent is not created, and no other place is used in its stead: created stays
    // false.
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

} // namespace
