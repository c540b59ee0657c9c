// Importing bank files and folders into the program library: what it holds
// already is not added again, damaged files are listed and passed over, and
// the progress may stop it.
#include <gtest/gtest.h>

#include "library/library_import.h"
#include "tests/library/library_support.h"
#include "tests/support/scratch_folder.h"

namespace {

using namespace LibraryTest;
using Library::ImportReport;
using Library::LibraryResult;

// The temp folder, a small tree of bank files and a fresh library are built anew for each test.
// The members depend on their order: `banks` is derived from `scratch`, and `library`, declared
// last, is destroyed first, so the database is closed before `scratch` goes.
class LibraryImportTest : public ::testing::Test {
protected:
    LibraryImportTest() {
        // Overlapping files: program 2 in both, program 1 twice in one.
        WriteBank(banks / "gig" / "a.vx4_bank", Bank({{0, 1}, {1, 2}, {2, 1}}));
        // WriteBank makes the parent folders, which the two plain streams below can't do, so the
        // banks have to be written first.
        WriteBank(banks / "gig" / "deeper" / "b.vx4_bank", Bank({{10, 2}, {11, 3}}));
        std::ofstream(banks / "gig" / "notes.txt") << "not a bank";
        // It carries the bank extension and lies outside "gig", so importing `banks` meets it
        // while importing "gig" does not. notes.txt has another extension and is in none of the
        // counts.
        std::ofstream(banks / "broken.vx4_bank") << "not a zip";
        library = OpenAt(scratch.Path() / "library.sqlite");
    }

    BevraTest::CScratchFolder scratch{"library_import_test"};
    const fs::path banks = scratch.Path() / "banks";
    std::unique_ptr<Library::CLibrary> library;
};

// The fixture's two good banks fill five slots with three different programs. The first import
// therefore adds 3 and knows 2: the second program 1 in a.vx4_bank, and program 2 when it turns up
// again in b.vx4_bank.
TEST_F(LibraryImportTest, AFolderTwiceAddsNothingTheSecondTime) {
    ASSERT_TRUE(library);
    ImportReport first;
    ASSERT_EQ(Library::ImportBankFiles(*library, {W(banks)}, nullptr, first), LibraryResult::kOk);
    // The broken bank is reported in `damaged` and left out of this count, and the import as a
    // whole still returns kOk.
    EXPECT_EQ(first.files, 2u);
    EXPECT_EQ(first.programs.added, 3);
    EXPECT_EQ(first.programs.known, 2);
    ASSERT_EQ(first.damaged.size(), 1u);
    EXPECT_EQ(first.damaged[0].path, W(banks / "broken.vx4_bank"));
    EXPECT_EQ(first.damaged[0].reason, "Bank archive seems corrupt");

    ImportReport second;
    ASSERT_EQ(Library::ImportBankFiles(
                  *library, {W(banks / "gig"), W(banks / "gig" / "a.vx4_bank")}, nullptr, second),
              LibraryResult::kOk);
    EXPECT_EQ(second.files, 2u); // a.vx4_bank once, though named twice
    EXPECT_EQ(second.programs.added, 0);
    // All five slots count as known now, the repeat inside a.vx4_bank included.
    EXPECT_EQ(second.programs.known, 5);
    EXPECT_EQ(CountAll(*library), 3);

    // Program 2 in both files, by their absolute paths.
    Library::ProgramRow row;
    ASSERT_EQ(library->FindProgram(Numbered(2).Fingerprint(), row), LibraryResult::kOk);
    Library::ProgramPlaces places;
    ASSERT_EQ(library->GetPlaces(row.id, places), LibraryResult::kOk);
    ASSERT_EQ(places.files.size(), 2u);
    EXPECT_EQ(places.files[0].path, W(banks / "gig" / "a.vx4_bank"));
    EXPECT_EQ(places.files[0].slot, 1);
    EXPECT_EQ(places.files[1].path, W(banks / "gig" / "deeper" / "b.vx4_bank"));
    EXPECT_EQ(places.files[1].slot, 10);
}

// A path that doesn't exist is no error for the whole import, even when it comes first in the
// list.
TEST_F(LibraryImportTest, MissingPathsAreListedAndTheOthersImported) {
    ASSERT_TRUE(library);
    ImportReport report;
    ASSERT_EQ(Library::ImportBankFiles(*library, {W(banks / "nothing"), W(banks / "gig")}, nullptr,
                                       report),
              LibraryResult::kOk);
    EXPECT_EQ(report.missing, std::vector<wxString>{W(banks / "nothing")});
    EXPECT_EQ(report.files, 2u);
}

// Records the calls it gets and answers false as soon as `done` reaches `allowed`. With 2 it lets
// `done` 0 and 1 pass and stops at 2.
class CStopAfter : public Library::IImportProgress {
public:
    explicit CStopAfter(size_t files) : allowed(files) {}
    bool OnImportFile(size_t done, size_t total, const wxString& path) override {
        calls.push_back({done, total, path});
        return done < allowed;
    }
    struct Call {
        size_t done;
        size_t total;
        wxString path;
    };
    std::vector<Call> calls;

private:
    size_t allowed;
};

TEST_F(LibraryImportTest, ProgressSeesEveryFileAndMayStopTheImport) {
    ASSERT_TRUE(library);
    // 99 is more than `done` reaches here, so this one never stops the import.
    CStopAfter all(99);
    ImportReport report;
    ASSERT_EQ(Library::ImportBankFiles(*library, {W(banks)}, &all, report), LibraryResult::kOk);
    // The call for a file comes before that file is read, and a last call has `done` equal to
    // `total`. The broken file is announced and counted like the others, and the paths come in
    // sorted order.
    ASSERT_EQ(all.calls.size(), 4u); // three files, then the end
    EXPECT_EQ(all.calls[0].path, W(banks / "broken.vx4_bank"));
    EXPECT_EQ(all.calls[1].path, W(banks / "gig" / "a.vx4_bank"));
    EXPECT_EQ(all.calls[3].done, 3u);
    EXPECT_EQ(all.calls[3].total, 3u);

    // A library of its own, since the first one already holds all three programs and would hide
    // what the stopped import added.
    auto other = OpenAt(scratch.Path() / "other.sqlite");
    ASSERT_TRUE(other);
    // The broken file is passed at 0, a.vx4_bank is read at 1, and the call for b.vx4_bank at 2
    // stops the import. That leaves one good file and its programs 1 and 2.
    CStopAfter two(2);
    ASSERT_EQ(Library::ImportBankFiles(*other, {W(banks)}, &two, report),
              LibraryResult::kCancelled);
    // `report` still held the first import's two files when it was passed in, so the count of 1
    // below also shows that an import starts its report afresh.
    EXPECT_TRUE(report.cancelled);
    // What was read before the stop is kept.
    EXPECT_EQ(report.files, 1u);
    EXPECT_EQ(CountAll(*other), 2);
}

} // namespace
