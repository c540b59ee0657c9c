// Archives exchanged with Info-ZIP and Python's zipfile.
#include "harl/zip/zip_archive.h"
#include "tests/harl/zip/raw_zip.h"
#include "tests/harl/zip/zip_fixture.h"

#include <cstdlib>
#include <wx/dir.h>

namespace {

using namespace ZipTest;
using Harl::Zip::CZipArchive;

// Asks the shell whether it can find the tool, and discards the output. The name goes into the
// command unquoted, so it has to be a single plain word.
bool HaveTool(const char* tool) {
    return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// Returns the command's exit code, or -1 if it did not end normally, for instance when a signal
// killed it. Comparing with 0 covers both kinds of failure.
int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ZipInteropTest : public ZipFixture {
protected:
    void MakeBank(int n) {
        fs::create_directories(root / "bank");
        for (int i = 0; i < n; ++i)
            WriteFile(root / "bank" / ProgramName(i), ProgramBytes(i));
    }
    void ZipBank() {
        wxArrayString files;
        wxDir::GetAllFiles(W(root / "bank"), &files, "*.*", wxDIR_FILES | wxDIR_DIRS);
        // A failed ASSERT leaves this helper but not the test that called it, so the test goes on
        // and its later checks fail as well.
        ASSERT_EQ(CZipArchive(W(root / "bank.vx4_bank"), nullptr).Zip(files, W(root / "bank")),
                  CZipArchive::Result::kDone);
    }
    // Looks for the n expected programs by name and content; further files in the folder are not
    // noticed.
    void ExpectBankIn(const fs::path& folder, int n) {
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(ReadFile(folder / ProgramName(i)), ProgramBytes(i)) << ProgramName(i);
    }
};

TEST_F(ZipInteropTest, InfoZipTestsOurArchive) {
    if (!HaveTool("unzip"))
        GTEST_SKIP() << "Info-ZIP unzip is not installed";
    MakeBank(50);
    ZipBank();
    // Info-ZIP's unzip returns 1 for mere warnings, so 0 also means that it did not object to the
    // one-byte extra field.
    EXPECT_EQ(Shell("unzip -tq '" + (root / "bank.vx4_bank").string() + "' >/dev/null"), 0);
    EXPECT_EQ(Shell("cd '" + root.string() + "' && unzip -q bank.vx4_bank -d infozip_out"), 0);
    ExpectBankIn(root / "infozip_out", 50);
}

TEST_F(ZipInteropTest, PythonReadsOurArchive) {
    if (!HaveTool("python3"))
        GTEST_SKIP() << "python3 is not installed";
    MakeBank(50);
    ZipBank();
    // Python checks every entry's CRC, that it is stored and that its central extra field
    // is the single digit, and writes the names and contents out for comparison.
    WriteFile(root / "check.py", R"(import sys, zipfile, os
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
os.makedirs(sys.argv[2])
for info in z.infolist():
    assert info.compress_type == zipfile.ZIP_STORED, info.filename
    assert info.extra in (b"0", b"1"), (info.filename, info.extra)
    with open(os.path.join(sys.argv[2], info.filename), "wb") as f:
        f.write(z.read(info))
print(len(z.infolist()))
)");
    // The script gets the archive and the output folder as its two arguments. A failed assert ends
    // Python with a non-zero code, which is how its checks reach this test. The output folder must
    // not exist yet, or os.makedirs raises an error.
    EXPECT_EQ(Shell("python3 '" + (root / "check.py").string() + "' '" +
                    (root / "bank.vx4_bank").string() + "' '" + (root / "py_out").string() +
                    "' >/dev/null"),
              0);
    ExpectBankIn(root / "py_out", 50);
}

TEST_F(ZipInteropTest, WeUnpackWhatInfoZipAndPythonWrite) {
    if (!HaveTool("zip") || !HaveTool("python3"))
        GTEST_SKIP() << "Info-ZIP zip or python3 is not installed";
    MakeBank(50);
    // Python writes through a stream that cannot seek as it does to a pipe: sizes and
    // CRCs then follow the data in descriptors.
    WriteFile(root / "write.py", R"(import io, os, sys, zipfile
method = zipfile.ZIP_DEFLATED if sys.argv[2] == "deflated" else zipfile.ZIP_STORED
class Pipe(io.RawIOBase):
    def __init__(self, f): self.f = f
    def writable(self): return True
    def write(self, b): return self.f.write(b)
with open(sys.argv[1], "wb") as f:
    out = Pipe(f) if sys.argv[3] == "pipe" else f
    with zipfile.ZipFile(out, "w", method) as z:
        for name in sorted(os.listdir(".")):
            z.write(name)
)");
    // The words added in the table become the script's second and third arguments: "deflated pipe"
    // selects the method deflated and the output without seeking.
    const std::string python = "python3 ../write.py ../other.zip ";
    const struct {
        const char* description;
        std::string command; // run in the bank folder
        bool deflated;
    } cases[] = {
        {"Info-ZIP, stored", "zip -0 -q ../other.zip *", false},
        {"Info-ZIP, deflated", "zip -9 -q ../other.zip *", true},
        {"Info-ZIP through a pipe", "zip -9 -q - * | cat > ../other.zip", true},
        {"Python, stored", python + "stored file", false},
        {"Python, deflated", python + "deflated file", true},
        {"Python through a pipe", python + "deflated pipe", true},
    };
    for (const auto& c : cases) {
        // Info-ZIP's zip adds to an archive that already exists, so the last case's must go. Old
        // output goes too, or it could satisfy ExpectBankIn without anything being unpacked.
        fs::remove(root / "other.zip");
        fs::remove_all(root / "out");
        ASSERT_EQ(Shell("cd '" + (root / "bank").string() + "' && " + c.command), 0)
            << c.description;
        bool deflated = false;
        // One deflated entry is enough, because zip stores an entry that deflating would not make
        // smaller. Method 8 is deflate. This confirms that the case produced the kind of archive
        // it is meant to test.
        for (const auto& r : ReadCentral(ReadFile(root / "other.zip")))
            deflated = deflated || r.method == 8;
        EXPECT_EQ(deflated, c.deflated) << c.description;
        ASSERT_EQ(CZipArchive(W(root / "other.zip"), nullptr).Unzip(W(root / "out")),
                  CZipArchive::Result::kDone)
            << c.description;
        ExpectBankIn(root / "out", 50);
    }
}

} // namespace
