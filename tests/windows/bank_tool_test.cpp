// bevra-bank.exe checks the test archives on Windows as it does elsewhere:
// verify gives Send Bank's answer and inspect lists the programs, without MIDI.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <wx/arrstr.h>
#include <wx/utils.h>

#include "tests/support/bank_files.h"
#include "tests/support/scratch_folder.h"

namespace {

using namespace BankTest;

struct ToolResult {
    long exitCode = -1;
    std::string out;
    std::string err;
};

std::string Lines(const wxArrayString& lines) {
    std::string text;
    for (const wxString& line : lines)
        text += line.utf8_string() + "\n";
    return text;
}

// The build passes the tool's path on the build machine; under Wine that
// machine's root is drive Z:.
wxString ToolPath() {
    wxString path = BEVRA_BANK_TOOL_PATH;
    if (path.StartsWith("/")) {
        path = "Z:" + path;
        path.Replace("/", "\\");
    }
    return path;
}

class BankToolTest : public ::testing::Test {
protected:
    BankToolTest() { fs::create_directories(tmp); }

    // The tool with a private temporary folder, so that a work folder left
    // behind would show.
    ToolResult Run(const std::string& command, const fs::path& file) {
        wxExecuteEnv env;
        wxGetEnvMap(&env.env);
        for (const char* variable : {"TMPDIR", "TMP", "TEMP"})
            env.env[variable] = W(tmp);
        env.cwd = W(root);
        wxArrayString out;
        wxArrayString err;
        const wxString line = wxString::Format("\"%s\" %s \"%s\"", ToolPath(), command, W(file));
        ToolResult result;
        result.exitCode = wxExecute(line, out, err, wxEXEC_SYNC | wxEXEC_NOEVENTS, &env);
        result.out = Lines(out);
        result.err = Lines(err);
        return result;
    }

    BevraTest::CScratchFolder scratch{"bank_tool_test"};
    const fs::path root = scratch.Path();
    const fs::path tmp = root / "tmp";
    const fs::path archive = root / "bank.vx4_bank";
};

TEST_F(BankToolTest, VerifyAndInspectAcceptAGoodArchive) {
    MakeBank(root, archive, {0, 17, 49});

    const ToolResult verify = Run("verify", archive);
    EXPECT_EQ(verify.exitCode, 0) << verify.err;
    EXPECT_EQ(verify.out, archive.string() + ": Send Bank would accept it (3 programs).\n");

    const ToolResult inspect = Run("inspect", archive);
    EXPECT_EQ(inspect.exitCode, 0) << inspect.err;
    for (const char* slot : {"1", "18", "50"})
        EXPECT_NE(inspect.out.find(slot), std::string::npos) << inspect.out;
    EXPECT_TRUE(fs::is_empty(tmp)) << "a work folder was left behind";
}

// Names outside the ANSI code page reach the tool whole.
TEST_F(BankToolTest, VerifyOpensAnArchiveWithAWideName) {
    const fs::path wide = root / fs::u8path(u8"Bänk \u6771\u4eac \u2603.vx4_bank");
    MakeBank(root, wide, {0, 17, 49});

    const ToolResult verify = Run("verify", wide);
    EXPECT_EQ(verify.exitCode, 0) << verify.err;
    EXPECT_NE(verify.out.find("Send Bank would accept it (3 programs)."), std::string::npos)
        << verify.out;
}

TEST_F(BankToolTest, VerifyRefusesEachBrokenArchiveWithSendBanksText) {
    for (const BrokenArchive& broken : BrokenArchives()) {
        SCOPED_TRACE(broken.description);
        MakeBroken(broken, root, archive);

        const ToolResult result = Run("verify", archive);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, ToolRefusalFor(broken, archive));
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(fs::is_empty(tmp)) << "a work folder was left behind";
    }
}

} // namespace
