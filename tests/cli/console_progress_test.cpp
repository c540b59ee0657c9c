// The tool's IProgress: plain lines for a log (each status once it is replaced,
// a line per tenth of the job), the last status held back as the outcome, and
// Cancel answered once, as the window's button is.
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

#include "cli/console_progress.h"

namespace {

// Feeds the progress object by hand and reads back what it wrote to an unnamed temporary file.
// What it prints and what it holds back for the command are checked apart, through Written and the
// Take methods.
class ConsoleProgressTest : public ::testing::Test {
protected:
    ConsoleProgressTest() : file(std::tmpfile()), progress(file, false) {}
    ~ConsoleProgressTest() override { std::fclose(file); }

    // Takes the write position as the length, so it relies on the file standing at its end.
    std::string Written() {
        std::fflush(file);
        std::string text(static_cast<size_t>(std::ftell(file)), '\0');
        std::rewind(file);
        text.resize(std::fread(text.data(), 1, text.size(), file));
        return text;
    }

    // Declared before progress, which is built from it.
    std::FILE* file;
    Cli::CConsoleProgress progress;
};

TEST_F(ConsoleProgressTest, PrintsReplacedStatusesAndEveryTenthAndHoldsBackTheOutcome) {
    progress.SetStatus("Handshaking...");
    progress.SetStatus("Ready to roll");
    progress.SetStatus("Getting bank...");
    progress.BeginTransfer();
    // The integer division skips values, so a line shows the first value reached in its tenth:
    // step 5 gives 9 and step 6 gives 11, hence 11% and not 10%.
    for (int step = 0; step <= 51; ++step)
        EXPECT_EQ(progress.SetProgress(static_cast<float>(step * 100 / 51)),
                  ProgressAnswer::kContinue);
    progress.SetStatus("Bank 1 saved to file b.");
    progress.EndTransfer();

    EXPECT_EQ(Written(), "Handshaking...\nReady to roll\nGetting bank...\n0%\n11%\n21%\n31%\n"
                         "41%\n50%\n60%\n70%\n80%\n90%\n100%\n");
    EXPECT_EQ(progress.TakeStatus(), "Bank 1 saved to file b.");
    // Taking the status also clears it.
    EXPECT_EQ(progress.TakeStatus(), "");
    EXPECT_EQ(progress.GetTransfersEnded(), 1);
}

TEST_F(ConsoleProgressTest, CancelIsAnsweredOnceAndAnErrorIsKeptForTheCommand) {
    progress.RequestCancel();
    EXPECT_EQ(progress.SetProgress(10), ProgressAnswer::kCancel);
    EXPECT_EQ(progress.SetProgress(12), ProgressAnswer::kContinue);
    progress.RequestCancel();
    // Drops a request that was not answered yet, so the next step continues.
    progress.ClearCancel();
    EXPECT_EQ(progress.SetProgress(14), ProgressAnswer::kContinue);

    progress.ShowMessage("Get Bank", "Done", true);
    // A message flagged as a success leaves no error behind.
    EXPECT_EQ(progress.TakeError(), "");
    progress.ShowMessage("Get Bank", "Get Bank failed: No reply from drum", false);
    EXPECT_EQ(progress.TakeError(), "Get Bank failed: No reply from drum");
    EXPECT_EQ(progress.TakeError(), "");
    EXPECT_EQ(Written(), "") << "messages are for the command to print";
}

} // namespace
