// The five switches and the title suffix they give; the files, made absolute.
#include <gtest/gtest.h>
#include <vector>
#include <wx/filefn.h>

#include "app/startup_options.h"

namespace {

// One command line without the program name, and what it must give: the whole window title, the
// four flags and the files in the order given.
struct SwitchCase {
    const char* description;
    std::vector<const char*> arguments;
    const char* title;
    bool showAll, generic, rate, multiple;
    std::vector<const char*> files; // relative ones below the current folder
};

// The rows fix two rules. -x turns on showAll, generic and rate but not multiple, so it gives
// [-agr] and needs -m for [-agrm]. The letters keep the order a, g, r, m whatever was typed: -m -r
// gives [-rm].
const SwitchCase kCases[] = {
    {"no switches", {}, "Bevra Manager", false, false, false, false, {}},
    {"expert alone", {"-x"}, "Bevra Manager [-agr]", true, true, true, false, {}},
    {"expert and multiple", {"-x", "-m"}, "Bevra Manager [-agrm]", true, true, true, true, {}},
    {"all and expert give each letter once",
     {"-a", "-x"},
     "Bevra Manager [-agr]",
     true,
     true,
     true,
     false,
     {}},
    {"generic alone", {"-g"}, "Bevra Manager [-g]", false, true, false, false, {}},
    {"multiple and rate in a, g, r, m order",
     {"-m", "-r"},
     "Bevra Manager [-rm]",
     false,
     false,
     true,
     true,
     {}},
    {"long names", {"--all", "--multiple"}, "Bevra Manager [-am]", true, false, false, true, {}},
    {"long expert", {"--expert"}, "Bevra Manager [-agr]", true, true, true, false, {}},
    {"a file leaves the title alone",
     {"bank.vx4_bank"},
     "Bevra Manager",
     false,
     false,
     false,
     false,
     {"bank.vx4_bank"}},
    {"an absolute file stays as it is",
     {"/banks/Rock.vx4_bank"},
     "Bevra Manager",
     false,
     false,
     false,
     false,
     {"/banks/Rock.vx4_bank"}},
    {"files and a switch",
     {"one.vx4_bank", "-r", "two.vx4_bank"},
     "Bevra Manager [-r]",
     false,
     false,
     true,
     false,
     {"one.vx4_bank", "two.vx4_bank"}},
    {"unknown switch: usage shown, start-up goes on",
     {"-q"},
     "Bevra Manager",
     false,
     false,
     false,
     false,
     {}},
};

TEST(StartupOptions, SwitchesGiveFlagsAndTitle) {
    for (const SwitchCase& c : kCases) {
        SCOPED_TRACE(c.description);
        // The program name takes index 0 as in a real argv, so -x -m makes an argc of 3.
        std::vector<wxString> strings{"bevra-manager"};
        for (const char* argument : c.arguments)
            strings.emplace_back(argument);
        // The pointers lead into `strings`, so they are taken only after its last element is in;
        // growing it later could move the texts.
        std::vector<wxChar*> argv;
        for (wxString& s : strings)
            argv.push_back(const_cast<wxChar*>(s.wc_str()));
        // Ends the array as argv requires; argc comes from `strings` and does not count it.
        argv.push_back(nullptr);

        const StartupOptions options =
            ParseStartupOptions(static_cast<int>(strings.size()), argv.data());

        EXPECT_EQ(MakeWindowTitle("Bevra Manager", options), c.title);
        EXPECT_EQ(options.showAll, c.showAll);
        EXPECT_EQ(options.generic, c.generic);
        EXPECT_EQ(options.rate, c.rate);
        EXPECT_EQ(options.multiple, c.multiple);
        // Stops here on a wrong count, since the loop would otherwise index past the parsed files.
        ASSERT_EQ(options.files.size(), c.files.size());
        for (size_t i = 0; i < c.files.size(); ++i) {
            const wxString file(c.files[i]);
            // "bank.vx4_bank" must come back below the current folder, "/banks/Rock.vx4_bank"
            // unchanged.
            EXPECT_EQ(options.files[i], file.StartsWith("/") ? file : wxGetCwd() + "/" + file);
        }
    }
}

// Options that no parse has touched have no letters, and then the title gets no brackets either.
TEST(StartupOptions, LettersFollowTheFlags) {
    StartupOptions none;
    EXPECT_TRUE(none.letters.empty());
    EXPECT_EQ(MakeWindowTitle("Bevra Manager", none), "Bevra Manager");
}

} // namespace
