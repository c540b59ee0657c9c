// The program steps of a bank job on the program dump handler: what they send,
// the files they write, and their failure texts.
#include <gtest/gtest.h>
#include <vector>

#include "protocol/progdump.h"
#include "queue/program_entries.h"
#include "tests/support/bank_files.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_port.h"

namespace {

using namespace BankTest;
using Protocol::ProgDump::CProgDump;
using Protocol::ProgDump::ProgramInfo;

// Ignores both callbacks. The tests read results from the steps, the port and the pending state of
// the handler instead.
class CNoListener : public Protocol::ProgDump::IProgDump {
public:
    void OnProgram(Protocol::ProgDump::Result, const ProgramInfo&) override {}
    void OnAck(Protocol::ProgDump::Result) override {}
};

// The handler is given pointers to the port and the listener, so it is declared after them: it is
// built last and destroyed first, while both still exist.
class ProgramEntriesTest : public ::testing::Test {
protected:
    BevraTest::CScratchFolder scratch{"program_entries_test"};
    const fs::path root = scratch.Path();
    PexaTest::CTestPort port;
    CNoListener listener;
    CProgDump handler{&port, &listener};
};

// Run succeeds as soon as the request is out. No answer comes in this test, so the handler stays
// waiting for the program and no file is looked for.
TEST_F(ProgramEntriesTest, UploadAsksTheHandlerForItsProgram) {
    Queue::CProgramUpload upload(&handler, 2, 17, W(root / "p.vx4p"));
    EXPECT_FALSE(upload.IsImmediate());
    EXPECT_EQ(upload.GetErrorText(), "Unknown error");
    ASSERT_EQ(upload.Run(), Queue::StepResult::kOk);
    EXPECT_EQ(handler.GetPending(), Protocol::ProgDump::Pending::kAwaitProgram);
    ASSERT_EQ(port.sent.size(), 1u);
    // The step's 2 and 17 appear as 0x42 and 0x11, after the 0x07 that marks the request.
    EXPECT_EQ(port.sent[0], (std::vector<uint8_t>{0xF0, 0x33, 0x7F, 0x7F, 0x08, 0x03, 0x07, 0x42,
                                                  0x11, 0x3C, 0xF7}));
}

// The handler is kept busy with a request of its own. Both steps must fail with a text that tells
// which direction failed, and must leave that request pending.
TEST_F(ProgramEntriesTest, BusyHandlerFailsEitherStepWithoutSending) {
    // A valid file, so that the download can fail for no other reason than the busy handler.
    WriteProgram(root / "p.vx4p", 3, ProgramData(14, 1));
    ASSERT_TRUE(handler.RequestProgram(1, 1));
    Queue::CProgramUpload upload(&handler, 0, 0, W(root / "q.vx4p"));
    EXPECT_EQ(upload.Run(), Queue::StepResult::kFailed);
    EXPECT_EQ(upload.GetErrorText(), "Get failed: Busy");
    Queue::CProgramDownload download(&handler, W(root / "p.vx4p"), 0, 3);
    EXPECT_EQ(download.Run(), Queue::StepResult::kFailed);
    EXPECT_EQ(download.GetErrorText(), "Send failed: Busy");
    EXPECT_EQ(handler.GetPending(), Protocol::ProgDump::Pending::kAwaitProgram);
    EXPECT_EQ(port.sent.size(), 1u) << "only the handler's own request";
    // Ends the handler's own request, which neither failed step has touched.
    handler.GetTimer().StopRequest();
}

TEST_F(ProgramEntriesTest, ArrivedProgramBecomesAProgramFileAlsoWithoutData) {
    // The drum answers a slot that holds a program of 0 bytes with a data message of
    // size 0: that slot must come back when the bank is sent, so it gets its file too.
    const struct {
        const char* description;
        std::vector<uint8_t> data;
        uint32_t attribute;
    } cases[] = {
        {"21 bytes", ProgramData(21, 4), 0x7E},
        {"no data", {}, 0x08},
    };
    // The arrived program is handed to OnData directly, with no request before it, so only the
    // writing of the file is tested.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        ProgramInfo info;
        info.location = 0x42;
        info.program = 17;
        info.attribute = c.attribute;
        info.size = static_cast<uint32_t>(c.data.size());
        // A program without data has a null pointer together with size 0, and the step must accept
        // that pair.
        info.data = c.data.empty() ? nullptr : c.data.data();
        // Each case has a folder of its own, named after its description, so the second file
        // cannot overwrite the first. The folder is created here because the step fails when it is
        // missing.
        const fs::path path = root / c.description / "Program 017.vx4p";
        fs::create_directories(path.parent_path());
        Queue::CProgramUpload upload(&handler, 2, 17, W(path));
        ASSERT_EQ(upload.OnData(info), Queue::StepResult::kOk);
        EXPECT_EQ(upload.GetErrorText(), "Unknown error") << "nothing to note";
        const ProgramFile file = ReadProgram(path);
        ASSERT_EQ(file.error, File::ErrorCode::kSuccess);
        // The general value fields of the file hold, in order, the location, the program number, 0
        // and the attribute.
        EXPECT_EQ(file.info.value0, 0x42u);
        EXPECT_EQ(file.info.value1, 17);
        EXPECT_EQ(file.info.value2, 0);
        EXPECT_EQ(file.info.value3, static_cast<int32_t>(c.attribute));
        EXPECT_EQ(file.info.typeTag, File::MakeTypeTag("vx4p"));
        EXPECT_EQ(file.data, c.data);
        // Header and checksum take 26 bytes together, so the cases give files of 47 and 26 bytes.
        EXPECT_EQ(fs::file_size(path), 26u + c.data.size()) << "header, payload, checksum";
    }
}

// The parent folder does not exist. The step does not create it, and turns the failed write into
// its own result and text.
TEST_F(ProgramEntriesTest, FileThatCannotBeCreatedFailsTheStep) {
    const std::vector<uint8_t> data = ProgramData(7, 1);
    ProgramInfo info;
    info.size = 7;
    info.data = data.data();
    Queue::CProgramUpload upload(&handler, 0, 0, W(root / "missing" / "Program 000.vx4p"));
    EXPECT_EQ(upload.OnData(info), Queue::StepResult::kFailed);
    EXPECT_EQ(upload.GetErrorText(), "File write error");
}

TEST_F(ProgramEntriesTest, DownloadSendsThePayloadWithTheStoredAttribute) {
    // All seven bytes have the top bit set, which a data byte in the frame cannot carry. Their 56
    // bits are sent as eight groups of seven, highest bit first: 0x81 and 0x82 begin as 1000000
    // and 1100000, hence 0x40 and 0x60. The stored attribute 0x00 goes out just before them.
    WriteProgram(root / "p.vx4p", 9, {0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87}, 0x00, 0x40);
    Queue::CProgramDownload download(&handler, W(root / "p.vx4p"), 2, 17);
    EXPECT_FALSE(download.IsImmediate());
    ASSERT_EQ(download.Run(), Queue::StepResult::kOk) << download.GetErrorText();
    EXPECT_EQ(handler.GetPending(), Protocol::ProgDump::Pending::kAwaitAck);
    ASSERT_EQ(port.sent.size(), 1u);
    // Destination from the step, not from the file's own slot or location.
    EXPECT_EQ(port.sent[0],
              (std::vector<uint8_t>{0xF0, 0x33, 0x7F, 0x7F, 0x08, 0x03, 0x08, 0x42, 0x11, 0x00,
                                    0x40, 0x60, 0x50, 0x38, 0x24, 0x16, 0x0D, 0x07, 0x35, 0xF7}));
}

TEST_F(ProgramEntriesTest, DownloadRefusesWhatItCannotSendAndSendsNothing) {
    WriteProgram(root / "big.vx4p", 0, ProgramData(246, 1));
    // The largest size follows from the packing: 245 bytes are 1960 bits, or 280 groups of seven,
    // and the 12 other bytes of the frame bring it to 292. With 246 bytes it would be 282 groups
    // and 294 bytes.
    WriteProgram(root / "max.vx4p", 0, ProgramData(245, 1));
    WriteProgram(root / "broken.vx4p", 0, ProgramData(14, 1));
    std::string bytes = ReadBytes(root / "broken.vx4p");
    // Changes one bit behind the header and keeps the length, so the file still has its proper
    // form and the checksum has to reveal the damage.
    bytes[25] ^= 0x10;
    WriteBytes(root / "broken.vx4p", bytes);
    // The texts name the file as the label says, never the folder it sits in.
    const struct {
        const char* file;
        std::string text;
    } cases[] = {
        {"big.vx4p", "big.vx4p in Live set.vx4_bank is too large to send (246 bytes, max is 245)"},
        {"broken.vx4p", "Unable to open file broken.vx4p in Live set.vx4_bank: Checksum error "
                        "(File seems broken)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The last argument is the label that the error texts use in place of the path.
        Queue::CProgramDownload download(&handler, W(root / c.file), 0, 0,
                                         wxString(c.file) + " in Live set.vx4_bank");
        EXPECT_EQ(download.Run(), Queue::StepResult::kFailed);
        EXPECT_EQ(download.GetErrorText(), c.text);
        // The refusal comes before the handler is asked to send, so it is not left waiting for an
        // acknowledgement.
        EXPECT_EQ(handler.GetPending(), Protocol::ProgDump::Pending::kIdle);
    }
    EXPECT_TRUE(port.sent.empty());
    // Runs after the check for an empty port, so the one frame counted below is its own.
    Queue::CProgramDownload largest(&handler, W(root / "max.vx4p"), 0, 0);
    EXPECT_EQ(largest.Run(), Queue::StepResult::kOk) << "245 bytes still fit one frame";
    EXPECT_EQ(port.sent.size(), 1u);
}

} // namespace
