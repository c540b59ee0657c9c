// The comparison of a sent bank archive with the bank fetched back from the drum:
// one text per slot that differs in data or attribute or that the drum does not
// hold, a program without data included.
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "cli/archive_report.h"
#include "manager/bank_check.h"
#include "tests/support/bank_files.h"
#include "tests/support/scratch_folder.h"

namespace {

using namespace BankTest;

// The slot counts from 0, as do the file names, while the report counts from 1: slot 7 is "Program
// 007.vx4p" and "Slot 8".
struct Program {
    int32_t slot;
    std::vector<uint8_t> data;
    int32_t attribute;
};

class CompareBanksTest : public ::testing::Test {
protected:
    // Packs the programs as Get Bank names them and runs Send Bank's check on it.
    void Check(const std::string& name, const std::vector<Program>& programs,
               CBankArchiveCheck& check) {
        // Each name gets its own source folder, work folder and archive, so a test can build
        // "sent" and "fetched" side by side.
        const fs::path folder = root / name;
        const fs::path work = root / (name + "-work");
        fs::create_directories(folder);
        fs::create_directories(work);
        for (const Program& p : programs) {
            char file[32];
            std::snprintf(file, sizeof file, "Program %03d.vx4p", p.slot);
            WriteProgram(folder / file, p.slot, p.data, p.attribute);
        }
        const fs::path archive = root / (name + ".vx4_bank");
        ASSERT_TRUE(ZipFolder(folder, archive));
        // ASSERT needs a function that returns void, which is why the result goes out through the
        // `check` parameter.
        ASSERT_TRUE(check.Run(W(archive), W(work))) << check.GetErrorText();
    }

    BevraTest::CScratchFolder scratch{"compare_banks_test"};
    // Members are initialised in the order they are declared, so `root` must stay below `scratch`,
    // whose path it copies.
    const fs::path root = scratch.Path();
};

// Plain strings let a whole list be compared in one EXPECT_EQ and printed readably when it fails.
std::vector<std::string> Texts(const std::vector<wxString>& texts) {
    std::vector<std::string> out;
    for (const wxString& text : texts)
        out.push_back(text.ToStdString());
    return out;
}

// Slot 0 and slot 5 are equal on both sides and stay silent. Slot 1 has the same length but other
// bytes, slot 3 differs in data and attribute and so gives two texts, slots 2 and 4 were not
// fetched. Slot 6 exists only on the drum and is not reported, as the comparison starts from what
// was sent.
TEST_F(CompareBanksTest, ReportsEachSlotThatDiffersInDataOrAttribute) {
    CBankArchiveCheck sent;
    CBankArchiveCheck fetched;
    Check("sent",
          {{0, ProgramData(14, 1), 0x12},
           {1, ProgramData(14, 2), 0x12},
           {2, ProgramData(0, 3), 0x12},
           {3, ProgramData(21, 4), 0x12},
           {4, ProgramData(7, 5), 0x12},
           {5, ProgramData(7, 6), 0x20}},
          sent);
    Check("fetched",
          {{0, ProgramData(14, 1), 0x12},
           {1, ProgramData(14, 9), 0x12},
           {3, ProgramData(14, 4), 0x13},
           {5, ProgramData(7, 6), 0x20},
           {6, ProgramData(7, 7), 0x20}},
          fetched);

    std::vector<std::string> differences = Texts(Cli::CompareBanks(sent, &fetched));
    // Sorted so that the test does not depend on the order of the report; "attribute" then comes
    // before "data" for slot 4.
    std::sort(differences.begin(), differences.end());
    EXPECT_EQ(differences,
              (std::vector<std::string>{
                  "Slot 2 (Program 001.vx4p): data differ (14 bytes sent, 14 on the drum)",
                  "Slot 3 (Program 002.vx4p): no program on the drum",
                  "Slot 4 (Program 003.vx4p): attribute differs (0x12 sent, 0x13 on the drum)",
                  "Slot 4 (Program 003.vx4p): data differ (21 bytes sent, 14 on the drum)",
                  "Slot 5 (Program 004.vx4p): no program on the drum",
              }));
}

// A null pointer stands for the bank that came back empty. Slot 7 was sent with 0 bytes, yet it
// must be reported like slot 8: a program without data is still a program.
TEST_F(CompareBanksTest, ABankThatCameBackEmptyLacksEveryProgramAlsoOneWithoutData) {
    CBankArchiveCheck sent;
    Check("sent", {{7, ProgramData(0, 1), 0x12}, {8, ProgramData(14, 2), 0x12}}, sent);
    EXPECT_EQ(Texts(Cli::CompareBanks(sent, nullptr)),
              (std::vector<std::string>{"Slot 8 (Program 007.vx4p): no program on the drum",
                                        "Slot 9 (Program 008.vx4p): no program on the drum"}));
}

TEST_F(CompareBanksTest, IdenticalBanksHaveNoDifference) {
    CBankArchiveCheck sent;
    CBankArchiveCheck fetched;
    // Includes a one-byte program and the attributes 0x00 and 0x7F, so a zero attribute must not
    // be taken for a missing one.
    const std::vector<Program> programs = {{0, ProgramData(245, 1), 0x00},
                                           {49, ProgramData(1, 2), 0x7F}};
    Check("sent", programs, sent);
    Check("fetched", programs, fetched);
    EXPECT_TRUE(Cli::CompareBanks(sent, &fetched).empty());
}

} // namespace
