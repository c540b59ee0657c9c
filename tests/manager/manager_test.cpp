// The bank manager against the drum emulator, in process: the manager's frames go
// out through the in-memory MIDI service to an emulated drum, whose replies come
// back in through the same service, the port and the program dump handler.
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include <wx/utils.h>

#ifdef __linux__
#include <csignal>
#include <fstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "emulator/drum.h"
#include "file/drum_lock.h"
#include "harl/midi/fake_service.h"
#include "harl/midi/stream.h"
#include "harl/port/port_midi.h"
#include "harl/ui/restore_offer.h"
#include "harl/ui/send_preview.h"
#include "manager/bank_slots.h"
#include "manager/job_record.h"
#include "manager/manager.h"
#include "pexa/protocol/progdump/progdump_messages.h"
#include "queue/folder_zip.h"
#include "tests/support/bank_files.h"
#include "tests/support/fake_progress.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/wait_for.h"

namespace {

using namespace BankTest;
using EngineTest::CFakeProgress;
using Frame = std::vector<uint8_t>;

// The message types found in byte 6 of a frame. kQuery asks the drum for one program; kData
// carries one, from the drum in a Get and to the drum in a Send.
constexpr uint8_t kQuery = 7;
constexpr uint8_t kData = 8;

// Frame layout: F0 33 device 7F protocol version type body... checksum F7.
uint8_t TypeOf(const Frame& frame) {
    // A frame too short to have a type gives 0xFF, which is neither of the two types, so callers
    // can compare without checking the length first.
    return frame.size() > 6 ? frame[6] : 0xFF;
}
// The body behind the location byte: program, attribute and the data septets.
Frame BodyAfterLocation(const Frame& frame) {
    // Skips the six header bytes, the type and the location, and drops the checksum and F7 at the
    // end. What is left can be compared between banks, whose frames differ in location. The frame
    // must have at least ten bytes, or the range would run backwards; callers pass data frames.
    return Frame(frame.begin() + 8, frame.end() - 2);
}

// Joins a manager and an emulated drum through the in-memory service. What the manager sends stays
// in the service's list until Pump hands it to the drum, so nothing is answered unless a test
// pumps, through RunUntil or RunJob. This lets a test look at a job between request and answer.
class ManagerTest : public ::testing::Test {
protected:
    // The manager already exists when this body runs, made by its member initialiser with the
    // address of a port that gets its stream only at the end. TMPDIR points into the test's own
    // folder, so that work folders can be found and counted there.
    ManagerTest() : service({"Drum"}, {"Drum"}) {
        wxGetEnv("TMPDIR", &oldTmp);
        fs::create_directories(tmp);
        wxSetEnv("TMPDIR", W(tmp));
        // Has to come before CreateStream, which is not handed a service and needs the installed
        // one.
        Harl::MIDI::SetMIDIService(&service);
        Harl::MIDI::CStreamNames names;
        names.inName = "Drum";
        names.outName = "Drum";
        stream = Harl::MIDI::CreateStream(names, &port, -1);
        port.SetStream(stream.get());
    }
    ~ManagerTest() override {
        // Takes things down against the order in which they depend on each other: first the
        // manager, which uses the port, then the port's pointer to the stream, then the stream,
        // and last the service below it.
        manager.reset();
        port.SetStream(nullptr);
        stream.reset();
        Harl::MIDI::SetMIDIService(nullptr);
        // An unset TMPDIR left oldTmp empty and must end up unset again, not set to an empty text.
        // A TMPDIR that was set but empty also ends up unset.
        if (oldTmp.empty())
            wxUnsetEnv("TMPDIR");
        else
            wxSetEnv("TMPDIR", oldTmp);
    }

    // Replaces the drum, with its memory and its fault counters. The count of forwarded frames
    // stays, so frames not yet handed over would go to the new drum; tests that change drums
    // between jobs therefore set forwarded to the end of the list.
    void StartDrum(const Emulator::Options& options = Emulator::Options()) {
        drum = std::make_unique<Emulator::CDrum>(options);
    }
    void NewManager() {
        // The old manager goes before the new one is made; otherwise both would exist on the same
        // port for a moment. Timings, history and other links set on the old manager are gone
        // afterwards and have to be set again.
        manager.reset();
        manager = std::make_unique<CManager>(&progress, &port);
    }

    // Hands what the manager sent to the drum and the drum's replies back.
    void Pump() {
        // A copy of the list, so the loop covers the frames that were out when Pump began. A
        // request that one of the injected replies sets off is picked up by the next call.
        const std::vector<Frame> sent = service.GetSent();
        // With one request at a time, at most one frame is waiting here. If 3 were forwarded and 5
        // are out, two went out without an answer between them. The flag stays set, so a test can
        // ask once at the end. A resend would set it too.
        if (sent.size() > forwarded + 1)
            requestsAheadOfAnswers = true;
        for (; forwarded < sent.size(); ++forwarded) {
            std::vector<Frame> replies;
            drum->OnMessage(sent[forwarded], replies);
            for (const Frame& reply : replies) {
                // Kept before the reply is handed on, so that a test can later compare what the
                // drum said with what the manager did.
                drumFrames.push_back(reply);
                service.Inject(reply);
            }
        }
    }
    // Runs the event loop until the condition holds, for up to 60 seconds. Each round pumps before
    // it looks, so the condition sees the state after the frames were exchanged. Tests assert the
    // result, since going on without the condition would make later checks meaningless.
    template <typename Condition> bool RunUntil(Condition condition) {
        return BevraTest::RunEventsUntil(
            [&] {
                Pump();
                return condition();
            },
            std::chrono::seconds(60));
    }
    bool RunJob() {
        // Waits for one more end than there was at the call, so it also serves the second job of a
        // test. The job must still be running when this is called: a job that was refused or ended
        // within the starting call would leave it waiting for an end that does not come. Tests of
        // refusals check at once instead.
        const int before = progress.ended;
        return RunUntil([&] { return progress.ended > before; });
    }
    // What the manager sent, each resend (the same frame again at once) counted
    // once: a reply held up on a busy machine rightly makes the program send a
    // request again. A test that means "no resend" checks Resends().
    std::vector<Frame> DistinctRequests() {
        std::vector<Frame> distinct;
        // Drops a frame only when it equals the one directly before it. The same request in a
        // later job, with other frames in between, still counts.
        for (const Frame& frame : service.GetSent())
            if (distinct.empty() || distinct.back() != frame)
                distinct.push_back(frame);
        return distinct;
    }
    size_t SentCount() { return DistinctRequests().size(); }
    size_t Resends() { return service.GetSent().size() - SentCount(); }
    // The slots of the programs sent, in order, each resend counted once.
    std::vector<int32_t> SlotsWritten() {
        // Byte 8 of a data frame is the slot index, counted from 0. Queries are passed over, so
        // the requests that fetch a copy before a Send do not show here.
        std::vector<int32_t> slots;
        for (const Frame& frame : DistinctRequests())
            if (TypeOf(frame) == kData)
                slots.push_back(frame[8]);
        return slots;
    }
    // Waits longer than any stall of a busy machine, for tests that mean that
    // every request went out once.
    void LongWaits() {
        // The first wait and the floor are both raised to 2.5 seconds. The timing belongs to the
        // handler of the present manager, so it has to be set again after NewManager.
        Protocol::RetryTiming timing;
        timing.firstAttemptMs = 2500;
        timing.floorMs = 2500;
        manager->GetHandler().GetTimer().SetTiming(timing);
    }
    // Waits short enough for tests of lost frames; a silent drum fails after 300 ms.
    void ShortWaits() {
        // A first wait of 40 ms leaves room for several attempts within the budget of 300 ms, so a
        // lost frame is sent again well before the job gives up.
        Protocol::RetryTiming timing;
        timing.budgetMs = 300;
        timing.firstAttemptMs = 40;
        timing.floorMs = 20;
        manager->GetHandler().GetTimer().SetTiming(timing);
    }

    // Bank index 2 with slot 7 empty and slot 8 a program without data.
    void PrepareBankTwo() {
        // The two kinds of nothing that a Get must tell apart: slot 7 has no program and must give
        // no file, while slot 8 has a program of no bytes, whose attribute still has to be kept.
        drum->GetMemory().Set(2, 7, Emulator::Program());
        Emulator::Program empty;
        empty.present = true;
        empty.attribute = 0x33;
        drum->GetMemory().Set(2, 8, empty);
    }
    void GetBankTwo() {
        PrepareBankTwo();
        // A failed ASSERT here ends only this helper, not the test that called it, so the calling
        // test goes on with its own checks.
        manager->GetBank(2, W(bankTwo));
        ASSERT_TRUE(RunJob());
    }

    // A failed job must say the same thing twice: as the last status and in a message box that is
    // not marked as mere information. The ASSERT on the list comes before back(), which may not be
    // called on an empty one.
    void ExpectFailure(const wxString& caption, const wxString& text) {
        EXPECT_EQ(progress.LastStatus(), text);
        ASSERT_FALSE(progress.boxes.empty());
        EXPECT_EQ(progress.boxes.back().caption, caption);
        EXPECT_EQ(progress.boxes.back().text, text);
        EXPECT_FALSE(progress.boxes.back().information);
    }
    // Everything in the redirected temp folder counts, so a stray file fails this as well as a
    // folder that was left.
    bool NoWorkFolderLeft() const { return fs::is_empty(tmp); }

    // The order of the members below matters. The paths are built from one another, and the
    // manager takes the addresses of progress and port, so it is declared after both and destroyed
    // before them.
    BevraTest::CScratchFolder scratch{"manager_test"};
    const fs::path root = scratch.Path();
    const fs::path tmp = root / "tmp";
    const fs::path bankTwo = root / "bank two.vx4_bank";
    wxString oldTmp;
    Harl::MIDI::CFakeService service;
    Harl::Port::CPortMIDI port;
    std::unique_ptr<Harl::MIDI::CStream> stream;
    std::unique_ptr<Emulator::CDrum> drum;
    CFakeProgress progress;
    std::unique_ptr<CManager> manager = std::make_unique<CManager>(&progress, &port);
    // Index of the first sent frame that the drum has not been given. The service's list is not
    // emptied between jobs, so this only moves forward.
    size_t forwarded = 0;
    bool requestsAheadOfAnswers = false;
    // All replies of all drums used in the test, in order, whatever the manager made of them.
    std::vector<Frame> drumFrames;
};

TEST_F(ManagerTest, GetBankFetchesFiftyProgramsInOrderIntoAnArchive) {
    StartDrum();
    PrepareBankTwo();
    // The test below demands that no request went out twice, so a slow machine must not cause a
    // resend.
    LongWaits();
    manager->GetBank(2, W(bankTwo));
    // Taken while the job runs, because the path is needed after the end to show that the folder
    // is gone.
    const wxString work = manager->GetWorkFolder();
    EXPECT_TRUE(fs::is_directory(work.ToStdString()));
    EXPECT_EQ(fs::path(work.ToStdString()).parent_path(), tmp);
    ASSERT_TRUE(RunJob());

    EXPECT_EQ(Resends(), 0u) << "every answer came in time: no request went out twice";
    const std::vector<Frame> sent = DistinctRequests();
    ASSERT_EQ(sent.size(), 50u);
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        // Six header bytes, type, location, slot, checksum and F7 make 11.
        ASSERT_EQ(sent[i].size(), 11u);
        EXPECT_EQ(sent[i][4], 8) << "program dump protocol";
        EXPECT_EQ(TypeOf(sent[i]), kQuery);
        // The location byte is 0x40 plus the bank index, here 0x40 + 2. Texts for the user count
        // banks from 1, so the same bank is called Bank 3.
        EXPECT_EQ(sent[i][7], 0x42) << "location of bank index 2";
        EXPECT_EQ(sent[i][8], i);
    }
    EXPECT_FALSE(requestsAheadOfAnswers) << "each request waits for the previous answer";

    const std::vector<wxString> statuses = {"Getting bank 3...", "Bank 3 saved to file bank two."};
    EXPECT_EQ(progress.statuses, statuses);
    EXPECT_TRUE(progress.boxes.empty());
    EXPECT_EQ(progress.begun, 1);
    EXPECT_EQ(progress.ended, 1);
    // One report at the start and one for each of the 50 programs, which reach 98 in all; the 100
    // comes at the end, when the archive is done too.
    ASSERT_EQ(progress.percents.size(), 52u);
    EXPECT_EQ(progress.percents[1], 1.0f);
    EXPECT_EQ(progress.percents[50], 98.0f);
    EXPECT_EQ(progress.percents.back(), 100.0f);
    EXPECT_FALSE(fs::exists(work.ToStdString()));
    EXPECT_TRUE(NoWorkFolderLeft());
    EXPECT_FALSE(manager->IsRunning());
    EXPECT_EQ(manager->GetOutcome().result, JobResult::kCompleted);

    // One file per slot that held a program, also one without data, named by slot.
    std::set<std::string> expectedNames;
    // The expected names come from the drum's own memory, so the test holds whatever programs the
    // emulator starts with.
    for (int slot = 0; slot < 50; ++slot) {
        const Emulator::Program& program = drum->GetMemory().Get(2, slot);
        if (program.present) {
            char name[32];
            std::snprintf(name, sizeof name, "Program %03d.vx4p", slot);
            expectedNames.insert(name);
        }
    }
    // Makes sure that the bank has both filled and empty slots; a bank that is all one or all the
    // other would prove little about which slots get a file.
    ASSERT_GT(expectedNames.size(), 10u);
    ASSERT_LT(expectedNames.size(), 50u);
    EXPECT_EQ(expectedNames.count("Program 007.vx4p"), 0u) << "the empty slot";
    EXPECT_EQ(expectedNames.count("Program 008.vx4p"), 1u) << "the program without data";
    const std::vector<std::string> names = EntryNames(bankTwo);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expectedNames);
    // The set above would hide an entry stored twice; the plain count shows it.
    EXPECT_EQ(names.size(), expectedNames.size());

    const fs::path unpacked = root / "unpacked";
    fs::create_directories(unpacked);
    Queue::CFolderUnzip unzip(W(bankTwo), W(unpacked));
    ASSERT_EQ(unzip.Run(), Queue::StepResult::kOk);
    for (const std::string& name : expectedNames) {
        SCOPED_TRACE(name);
        // Takes the three digits behind "Program ": "Program 007.vx4p" gives 007. stoi reads them
        // as decimal, so the leading zeros do no harm.
        const int slot = std::stoi(name.substr(8, 3));
        const Emulator::Program& program = drum->GetMemory().Get(2, slot);
        const ProgramFile file = ReadProgram(unpacked / name);
        ASSERT_EQ(file.error, File::ErrorCode::kSuccess);
        // The file keeps where its program came from: value0 is the location byte, value1 the slot
        // and value3 the attribute.
        EXPECT_EQ(file.info.value0, 0x42u);
        EXPECT_EQ(file.info.value1, slot);
        EXPECT_EQ(file.info.value2, 0);
        EXPECT_EQ(file.info.value3, program.attribute);
        EXPECT_EQ(file.info.typeTag, 0x76783470u);
        EXPECT_EQ(file.data, program.data);
    }
}

TEST_F(ManagerTest, SendBankPutsEveryProgramBackSeptetForSeptetInAnotherBank) {
    StartDrum();
    GetBankTwo();
    // Copied before the Send, because drumFrames goes on growing with the drum's replies to it.
    const std::vector<Frame> fetched = drumFrames;
    // Bank 6 as it was, to show later that slots without a program in the file keep what they
    // held.
    Emulator::CProgramMemory before = drum->GetMemory();

    manager->SendBank(W(bankTwo), 5);
    const wxString work = manager->GetWorkFolder();
    ASSERT_TRUE(RunJob());
    EXPECT_EQ(progress.LastStatus(), "File bank two sent to Bank 6.");
    EXPECT_EQ(progress.statuses[progress.statuses.size() - 2], "Sending bank...");
    EXPECT_EQ(progress.boxes.size(), 0u);
    EXPECT_FALSE(fs::exists(work.ToStdString()));
    EXPECT_TRUE(NoWorkFolderLeft());

    // Every data frame sent carries the septets the drum sent for that slot.
    const std::vector<Frame> sent = DistinctRequests();
    size_t sends = 0;
    // The first 50 distinct requests belong to the Get; everything after them must be the Send's.
    for (size_t i = 50; i < sent.size(); ++i) {
        ASSERT_EQ(TypeOf(sent[i]), kData);
        EXPECT_EQ(sent[i][7], 0x45) << "location of bank index 5";
        bool matched = false;
        // Looks up the reply for the same slot and compares all that follows the location byte.
        // That byte itself must differ, 0x42 from the Get and 0x45 in the Send.
        for (const Frame& reply : fetched)
            if (TypeOf(reply) == kData && reply[8] == sent[i][8])
                matched = BodyAfterLocation(reply) == BodyAfterLocation(sent[i]);
        EXPECT_TRUE(matched) << "slot " << int(sent[i][8]);
        ++sends;
    }
    // One frame for each file in the archive: nothing goes out for empty slots, and nothing is
    // left out.
    EXPECT_EQ(sends, EntryNames(bankTwo).size());
    for (int slot = 0; slot < 50; ++slot) {
        SCOPED_TRACE(slot);
        const Emulator::Program& source = drum->GetMemory().Get(2, slot);
        // Where bank 3 has no program, bank 6 must still hold its earlier one, since a Send writes
        // only what the file has.
        EXPECT_EQ(drum->GetMemory().Get(5, slot), source.present ? source : before.Get(5, slot));
    }
    EXPECT_TRUE(drum->GetMemory().Get(5, 8).present) << "the program without data went too";
    EXPECT_TRUE(drum->GetMemory().Get(5, 8).data.empty());
    EXPECT_EQ(drum->GetMemory().Get(5, 8).attribute, 0x33);
}

TEST_F(ManagerTest, SendBankUsesTheSlotInEachFileWhateverItsNameOrPlace) {
    StartDrum();
    fs::create_directories(root / "bank");
    // Both the name and the stored location mislead on purpose: the name says slot 0 while the
    // file says 31, and 0x47 is another bank than the one chosen below. Only the slot stored in
    // the file may count, together with the bank given to SendBank.
    WriteProgram(root / "bank" / "Program 000.vx4p", 31, ProgramData(21, 1), 0x05, 0x47);
    WriteProgram(root / "bank" / "b.vx4p", 2, ProgramData(7, 2), 0x06);
    ASSERT_TRUE(ZipFolder(root / "bank", root / "odd.vx4_bank"));

    manager->SendBank(W(root / "odd.vx4_bank"), 0);
    ASSERT_TRUE(RunJob());
    EXPECT_EQ(progress.LastStatus(), "File odd sent to Bank 1.");
    EXPECT_EQ(drum->GetMemory().Get(0, 31).data, ProgramData(21, 1));
    EXPECT_EQ(drum->GetMemory().Get(0, 31).attribute, 0x05);
    EXPECT_EQ(drum->GetMemory().Get(0, 2).data, ProgramData(7, 2));
    EXPECT_EQ(drum->GetMemory().Get(0, 2).attribute, 0x06);
}

TEST_F(ManagerTest, SendBankWritesTheProgramsInSlotOrder) {
    StartDrum();
    // The archive's own order is neither slot nor name order.
    const std::vector<int32_t> order = {6, 32, 30, 17, 0, 49, 2};
    std::vector<ZipTest::RawEntry> entries;
    for (const int32_t slot : order) {
        // The same path is written again for each slot. That works because its bytes are read into
        // the entry before the next round.
        const fs::path file = root / "program.vx4p";
        WriteProgram(file, slot, ProgramData(14, static_cast<uint8_t>(slot)));
        // The names say neither slot nor order: slot 6 becomes "Program 94" and slot 32 "Program
        // 68", so sorting by name would give the wrong sequence.
        entries.push_back(
            ZipTest::Stored("Program " + std::to_string(100 - slot) + ".vx4p", ReadBytes(file)));
    }
    WriteBytes(root / "scattered.vx4_bank", ZipTest::Build(entries));

    manager->SendBank(W(root / "scattered.vx4_bank"), 3);
    ASSERT_TRUE(RunJob());
    EXPECT_EQ(progress.LastStatus(), "File scattered sent to Bank 4.");
    // The programs must go out by rising slot index. Only then can a Send that stops early
    // describe what it wrote as a simple run of slots.
    std::vector<int32_t> sentSlots;
    for (const Frame& frame : DistinctRequests())
        if (TypeOf(frame) == kData)
            sentSlots.push_back(frame[8]);
    EXPECT_EQ(sentSlots, (std::vector<int32_t>{0, 2, 6, 17, 30, 32, 49}));
}

TEST_F(ManagerTest, CancelInTheMiddleEndsAfterTheAnswerWithoutArchive) {
    StartDrum();
    manager->GetBank(2, W(bankTwo));
    const wxString work = manager->GetWorkFolder();
    // Stops with 20 of the 50 requests out. A cancel takes effect when the answer under way is in,
    // so no twenty-first request may follow.
    ASSERT_TRUE(RunUntil([&] { return SentCount() == 20; }));
    progress.Cancel();
    ASSERT_TRUE(RunJob());
    EXPECT_EQ(progress.LastStatus(), "Get Bank cancelled");
    EXPECT_EQ(manager->GetOutcome().result, JobResult::kCancelled);
    EXPECT_TRUE(progress.boxes.empty());
    EXPECT_EQ(SentCount(), 20u) << "the twentieth answer was taken, then the job ended";
    EXPECT_FALSE(fs::exists(bankTwo));
    EXPECT_FALSE(fs::exists(work.ToStdString()));
    EXPECT_TRUE(NoWorkFolderLeft());
}

TEST_F(ManagerTest, ACancelThatTheLastJobNeverSawEndsTheNextBeforeItsFirstRequest) {
    StartDrum();
    // The cancel is left in the progress object before any job exists. The next job must take it
    // up before it asks the drum anything.
    progress.Cancel();
    manager->GetBank(2, W(bankTwo));
    // The job has already ended when GetBank returns, so the checks come at once and without
    // RunJob, which would wait for a further end.
    const std::vector<wxString> statuses = {"Getting bank 3...", "Get Bank cancelled"};
    EXPECT_EQ(progress.statuses, statuses);
    EXPECT_EQ(progress.percents, std::vector<float>{0.0f});
    EXPECT_EQ(progress.ended, 1);
    EXPECT_FALSE(manager->IsRunning());
    EXPECT_EQ(manager->GetOutcome().result, JobResult::kCancelled);
    // Lets pending events run for a moment, so that a request sent late would be seen by the check
    // of the count.
    BevraTest::RunEventsFor(std::chrono::milliseconds(50));
    EXPECT_EQ(SentCount(), 0u);
    EXPECT_TRUE(NoWorkFolderLeft());
}

TEST_F(ManagerTest, SilentDrumFailsTheJobAndTheNextJobStartsNormally) {
    Emulator::Options options;
    // The drum answers ten requests and then nothing. The job therefore ends at its eleventh
    // request, counting resends of that request once.
    options.silentAfter = 10;
    StartDrum(options);
    ShortWaits();
    manager->GetBank(2, W(bankTwo));
    ASSERT_TRUE(RunJob());
    ExpectFailure("Get Bank", "Get Bank failed: No reply from drum");
    EXPECT_EQ(manager->GetOutcome().result, JobResult::kNoReply);
    EXPECT_EQ(manager->GetOutcome().reason, "No reply from drum");
    EXPECT_EQ(SentCount(), 11u);
    // The raw list is longer than the distinct one: the unanswered request was repeated before the
    // job gave up.
    EXPECT_GT(service.GetSent().size(), 11u) << "the eleventh request was sent again";
    EXPECT_FALSE(fs::exists(bankTwo));
    EXPECT_TRUE(NoWorkFolderLeft());

    // The drum is back; the failed job's request is answered late: dropped.
    StartDrum();
    PrepareBankTwo();
    std::vector<Frame> late;
    // Index 10 is the eleventh request, the one that was never answered. The new drum is asked
    // directly, and its reply is injected while no job is running.
    drum->OnMessage(service.GetSent()[10], late);
    for (const Frame& frame : late)
        service.Inject(frame);
    // Passes over the failed job's resends, so that Pump does not feed them to the new drum and
    // produce further late replies.
    forwarded = service.GetSent().size();
    BevraTest::RunEventsFor(std::chrono::milliseconds(50));
    // Still the one end of the failed job: the late reply neither ended anything nor started
    // anything.
    EXPECT_EQ(progress.ended, 1);

    // The same manager takes the next job, so the failure must have left no state behind that
    // would disturb it.
    manager->GetBank(2, W(bankTwo));
    ASSERT_TRUE(RunJob());
    EXPECT_EQ(manager->GetOutcome().result, JobResult::kCompleted);
    EXPECT_EQ(progress.LastStatus(), "Bank 3 saved to file bank two.");
    EXPECT_TRUE(fs::exists(bankTwo));

    // Destroyed mid-job: silently, but without leaving the work folder.
    manager->GetBank(2, W(bankTwo));
    ASSERT_TRUE(RunUntil([&] { return manager->GetWorkFolder() != ""; }));
    // The number of statuses just before the manager is destroyed, to show that its destructor
    // reports nothing to a progress display that may be going away itself.
    const size_t statuses = progress.statuses.size();
    manager.reset();
    EXPECT_EQ(progress.statuses.size(), statuses);
    // One end for the failed job and one for the completed job; the destroyed one adds none.
    EXPECT_EQ(progress.ended, 2) << "no EndTransfer";
    EXPECT_TRUE(NoWorkFolderLeft());
}

// A bad link: every fault at 5 %; both jobs end exact, no stray reply stored.
TEST_F(ManagerTest, GetAndSendBankAreExactOnALossyLink) {
    using Faults = Emulator::CDrum::Faults;
    // Pointers to members let one loop serve all faults: each row names the option that turns its
    // fault on and the counter that tells how often it struck.
    const struct {
        const char* description;
        int Emulator::Options::*fault;
        int Faults::*struck;
    } faults[] = {
        {"requests lost", &Emulator::Options::loseRequests, &Faults::lostRequests},
        {"replies lost", &Emulator::Options::loseReplies, &Faults::lostReplies},
        {"replies corrupted", &Emulator::Options::corruptReplies, &Faults::corruptedReplies},
        {"stray replies", &Emulator::Options::strayReplies, &Faults::strayReplies},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.description);
        Emulator::Options options;
        // The member access in f.fault binds more tightly than the pointer to member operator, so
        // this sets the option that the row points to, to 5 percent.
        options.*f.fault = 5;
        // Fixed, because the test depends on the fault striking in the Get as well as in the Send,
        // which is asserted below.
        options.faultSeed = 3;
        StartDrum(options);
        NewManager();
        ShortWaits();
        // Frames left over from the row before are not for this drum.
        forwarded = service.GetSent().size();
        // Otherwise the archive of the row before could pass for the result of this one.
        fs::remove(bankTwo);
        manager->GetBank(2, W(bankTwo));
        ASSERT_TRUE(RunJob());
        // Without this a row could succeed simply because nothing went wrong on the link.
        ASSERT_GT(drum->GetFaults().*f.struck, 0) << "the fault struck the Get";
        ASSERT_EQ(manager->GetOutcome().result, JobResult::kCompleted) << progress.LastStatus();

        size_t stored = 0;
        // Adds 0 or 1 for each slot, the number of programs that the archive must hold. A lost
        // program would make it fewer and a stored stray reply could make it more.
        for (int slot = 0; slot < 50; ++slot)
            stored += drum->GetMemory().Get(2, slot).present;
        const fs::path unpacked = root / "unpacked" / f.description;
        fs::create_directories(unpacked);
        Queue::CFolderUnzip unzip(W(bankTwo), W(unpacked));
        ASSERT_EQ(unzip.Run(), Queue::StepResult::kOk);
        ASSERT_EQ(unzip.GetFiles().size(), stored);
        for (const wxString& name : unzip.GetFiles()) {
            const ProgramFile file = ReadProgram(name.ToStdString());
            ASSERT_EQ(file.error, File::ErrorCode::kSuccess);
            EXPECT_EQ(file.data, drum->GetMemory().Get(2, file.info.value1).data) << name;
            // Characters 8 to 10 of the name are the slot as three digits. They must agree with
            // the slot stored inside, or a reply went into the file of another slot.
            EXPECT_EQ(fs::path(name.ToStdString()).filename().string().substr(8, 3),
                      wxString::Format("%03d", file.info.value1).ToStdString())
                << "each program in the file of its own slot";
        }

        const Emulator::CProgramMemory before = drum->GetMemory();
        // The counter runs on over both jobs, so the Send was struck only if it has risen above
        // this value.
        const int struckInGet = drum->GetFaults().*f.struck;
        manager->SendBank(W(bankTwo), 5);
        ASSERT_TRUE(RunJob());
        ASSERT_GT(drum->GetFaults().*f.struck, struckInGet) << "the fault struck the Send";
        ASSERT_EQ(manager->GetOutcome().result, JobResult::kCompleted) << progress.LastStatus();
        for (int slot = 0; slot < 50; ++slot) {
            const Emulator::Program& source = drum->GetMemory().Get(2, slot);
            // The Send must be exact in both directions: every program of the file arrived, and no
            // other slot of bank 6 was touched.
            EXPECT_EQ(drum->GetMemory().Get(5, slot), source.present ? source : before.Get(5, slot))
                << "slot " << slot;
        }
        EXPECT_TRUE(NoWorkFolderLeft());
    }
}

// Bank and slots go in counted from 0 and come out counted from 1. The list need not be sorted:
// {9, 0, 2, 4, 3} becomes "1, 3 to 5 and 10". A run of three or more is written with "to", while
// two neighbours such as {7, 6} stay "7 and 8". One program takes "was", and none at all has a
// sentence of its own.
TEST(SendProgressText, SaysWhichSlotsChanged) {
    const struct {
        int32_t bank;
        size_t total;
        std::vector<int32_t> written;
        const char* text;
    } rows[] = {
        {5,
         44,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
         "12 of 44 programs were written to Bank 6 (slots 1 to 12); the other slots of Bank 6 "
         "are unchanged."},
        {0,
         3,
         {4},
         "1 of 3 programs was written to Bank 1 (slot 5); the other slots of Bank 1 are "
         "unchanged."},
        {7,
         9,
         {9, 0, 2, 4, 3},
         "5 of 9 programs were written to Bank 8 (slots 1, 3 to 5 and 10); "
         "the other slots of Bank 8 are unchanged."},
        {1,
         50,
         {7, 6},
         "2 of 50 programs were written to Bank 2 (slots 7 and 8); the other slots "
         "of Bank 2 are unchanged."},
        {2, 4, {}, "None of the 4 programs was written; Bank 3 is unchanged."},
    };
    for (const auto& row : rows)
        EXPECT_EQ(SendProgressText(row.bank, row.total, row.written), row.text);
}

TEST_F(ManagerTest, SendBankStoppedEarlySaysHowFarItGot) {
    MakeBank(root, root / "five.vx4_bank", {0, 1, 2, 3, 4});
    // The drum starts empty: what it holds afterwards is what was written.
    auto written = [&] {
        // Asks the drum's memory what arrived and builds the expected text from that, so the
        // manager's own count is checked against the real result and not against itself.
        std::vector<int32_t> slots;
        for (int32_t slot = 0; slot < 50; ++slot)
            if (drum->GetMemory().Get(5, slot).present)
                slots.push_back(slot);
        return SendProgressText(5, 5, slots);
    };
    Emulator::Options options;
    // With the drum empty at the start, every program found in bank 6 afterwards was put there by
    // this Send.
    options.empty = true;
    {
        SCOPED_TRACE("the drum falls silent");
        Emulator::Options silent = options;
        // Two programs are acknowledged and the third is not, so the text may claim two only.
        silent.silentAfter = 2;
        StartDrum(silent);
        ShortWaits();
        manager->SendBank(W(root / "five.vx4_bank"), 5);
        ASSERT_TRUE(RunJob());
        EXPECT_TRUE(written().StartsWith("2 of 5 programs were written to Bank 6 (slots "));
        // These waits belong to the manager, which the following blocks go on using.
        ExpectFailure("Send Bank", "Send Bank failed: No reply from drum. " + written());
    }
    {
        SCOPED_TRACE("cancelled");
        StartDrum(options);
        // The new drum must not get the frames that the silent one left unanswered.
        forwarded = service.GetSent().size();
        const size_t before = service.GetSent().size();
        manager->SendBank(W(root / "five.vx4_bank"), 5);
        // Counted on the raw list from where this job began. The cancel comes with two programs
        // out; the second one's acknowledgement is still taken, so both count as written.
        ASSERT_TRUE(RunUntil([&] { return service.GetSent().size() == before + 2; }));
        progress.Cancel();
        ASSERT_TRUE(RunJob());
        EXPECT_TRUE(written().StartsWith("2 of 5 programs were written"));
        EXPECT_EQ(progress.LastStatus(), "Send Bank cancelled. " + written());
    }
    {
        SCOPED_TRACE("while it runs, for a front end that goes away");
        StartDrum(options);
        forwarded = service.GetSent().size();
        const size_t before = service.GetSent().size();
        manager->SendBank(W(root / "five.vx4_bank"), 5);
        // The block ends with the job still running; the fixture's destructor then destroys the
        // manager in the middle of it.
        ASSERT_TRUE(RunUntil([&] { return service.GetSent().size() == before + 3; }));
        // The third program is out, its acknowledgement not yet in.
        EXPECT_TRUE(manager->GetSendProgress().StartsWith("2 of 5 programs were written to Bank 6"))
            << manager->GetSendProgress();
    }
}

#ifdef __linux__
// Get Bank onto an older archive where the new one cannot be written: a full
// file system (a small tmpfs, for root) and a file size limit (for anyone).
TEST_F(ManagerTest, ArchiveThatCannotBeWrittenKeepsTheOlderOneAndSaysWhy) {
    // Unmounts when a pass of the loop ends, also when a failed ASSERT leaves the test early, so
    // the scratch folder is not removed with a file system still mounted in it. MNT_DETACH works
    // even while something has it open. An empty path means that nothing was mounted.
    struct Unmount {
        fs::path path;
        ~Unmount() {
            if (!path.empty())
                umount2(path.c_str(), MNT_DETACH);
        }
    };
    for (const bool fullDisk : {true, false}) {
        SCOPED_TRACE(fullDisk ? "file system full" : "file size limit");
        const fs::path disk = root / (fullDisk ? "disk" : "limited");
        fs::create_directories(disk);
        Unmount mounted;
        if (fullDisk) {
            // The mount is tried only as root. If it is not possible, continue passes over this
            // case alone, and the case with the size limit still runs.
            if (geteuid() != 0 || mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
                std::printf("[ SKIPPED  ] file system full: mounting a tmpfs needs root\n");
                continue;
            }
            mounted.path = disk;
        }
        const fs::path archive = disk / "Bank 5.vx4_bank";
        // Larger than the limit of 4096 set below and small enough for the 64k file system, so the
        // older archive stands before space runs out.
        const std::string older(20000, 'o');
        WriteBytes(archive, older);
        if (fullDisk) {
            std::ofstream filler(disk / "filler", std::ios::binary);
            const std::string block(4096, 'f');
            // Flushing after each block brings the failed write to light at once: it sets the
            // stream's error state, and the next write then ends the loop.
            while (filler.write(block.data(), block.size()))
                filler.flush();
        }
        StartDrum();
        NewManager();
        forwarded = service.GetSent().size();
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        // The limits as they were found, to be put back right after the job.
        const rlimit unlimited = limit;
        if (!fullDisk) {
            // By default this signal ends the process when a write passes the limit. Ignored, it
            // lets the write fail with "File too large", which is the error the job has to report.
            std::signal(SIGXFSZ, SIG_IGN);
            // Only the soft limit is lowered. The hard one stays, so the process may raise the
            // soft limit again without special rights.
            limit.rlim_cur = 4096; // program files fit, the archive does not
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        manager->GetBank(4, W(archive));
        // The result is stored and not asserted yet, because an ASSERT here would leave the test
        // with the limit still lowered.
        const bool ended = RunJob();
        setrlimit(RLIMIT_FSIZE, &unlimited);
        ASSERT_TRUE(ended);
        const wxString reason = fullDisk ? "No space left on device" : "File too large";
        ExpectFailure("Get Bank",
                      "Get Bank failed: Unable to create archive " + W(archive) + ": " + reason);
        // The older archive must be unchanged to the last byte, so a failed write may not have
        // touched it.
        EXPECT_EQ(ReadBytes(archive), older);
        // Everything in the folder except the filler is counted; the one file left has to be the
        // older archive.
        size_t files = 0;
        for (const auto& entry : fs::directory_iterator(disk))
            files += entry.path().filename() != "filler";
        EXPECT_EQ(files, 1u) << "no temporary file left beside the archive";
        EXPECT_TRUE(NoWorkFolderLeft());
    }
}
#endif

TEST_F(ManagerTest, GetBankIntoAFolderThatIsNotThereOrIntoAFolderAsksNothing) {
    StartDrum();
    const fs::path missing = root / "no such folder" / "a.vx4_bank";
    // A folder with the name of a bank file: the target exists but cannot be written as a file.
    const fs::path folder = root / "y.vx4_bank";
    fs::create_directories(folder);
    const struct {
        fs::path archive;
        wxString text;
    } cases[] = {
        {missing, "Folder " + W(missing.parent_path()) + " does not exist"},
        {folder, W(folder) + " is a folder, not a bank file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive.string());
        // Both cases are refused within the call, before a transfer begins, so the failure can be
        // checked without running the job.
        manager->GetBank(0, W(c.archive));
        ExpectFailure("Get Bank", c.text);
        EXPECT_EQ(progress.begun, 0);
        BevraTest::RunEventsFor(std::chrono::milliseconds(20));
        EXPECT_EQ(SentCount(), 0u);
        EXPECT_TRUE(NoWorkFolderLeft());
    }
}

TEST_F(ManagerTest, RefusedSendFailsWithTheDrumsReason) {
    Emulator::Options options;
    options.bankResult[5] = 2; // memory protected
    StartDrum(options);
    const Emulator::CProgramMemory before = drum->GetMemory();
    MakeBank(root, root / "three.vx4_bank", {0, 1, 2});
    manager->SendBank(W(root / "three.vx4_bank"), 5);
    ASSERT_TRUE(RunJob());
    ExpectFailure("Send Bank", "Send Bank failed: Memory is protected. None of the 3 programs "
                               "was written; Bank 6 is unchanged.");
    // The job stops at the first refusal and does not try the other two programs.
    EXPECT_EQ(SentCount(), 1u);
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(drum->GetMemory().Get(5, slot), before.Get(5, slot));
    EXPECT_TRUE(NoWorkFolderLeft());
}

TEST_F(ManagerTest, BrokenArchivesAreRefusedBeforeAnythingIsSent) {
    StartDrum();
    for (const BrokenArchive& row : BrokenArchives()) {
        SCOPED_TRACE(row.description);
        // Assigned in place, so the manager's pointer to the object stays good while each row
        // starts with empty lists and counts.
        progress = CFakeProgress();
        // A folder of its own for each row, so that files made for one broken archive cannot turn
        // up in another.
        const fs::path rowRoot = root / "rows" / row.description;
        fs::create_directories(rowRoot);
        const fs::path archive = rowRoot / "broken.vx4_bank";
        row.make(rowRoot, archive);

        manager->SendBank(W(archive), 1);
        // Start and failure are both there when SendBank returns: the archive is checked in full
        // before the transfer begins.
        ASSERT_EQ(progress.statuses.size(), 2u);
        EXPECT_EQ(progress.statuses[0], "Sending bank...");
        EXPECT_EQ(progress.statuses[1], TextFor(row, archive));
        ExpectFailure("Send Bank", progress.statuses[1]);
        EXPECT_EQ(progress.begun, 0);
        EXPECT_EQ(progress.ended, 0);
        // Counted over the whole test, so no row so far has sent anything.
        EXPECT_EQ(SentCount(), 0u);
        EXPECT_FALSE(manager->IsRunning());
        EXPECT_EQ(manager->GetOutcome().result, JobResult::kFailed);
        EXPECT_EQ(manager->GetOutcome().reason, progress.statuses[1]);
        // Also shows that nothing was unpacked beside the work folder.
        EXPECT_TRUE(NoWorkFolderLeft()) << "unpacked files are removed at once";
    }
}

TEST_F(ManagerTest, AllEmptyBankFailsAtTheZipStep) {
    Emulator::Options options;
    options.empty = true;
    StartDrum(options);
    manager->GetBank(0, W(bankTwo));
    ASSERT_TRUE(RunJob());
    // An empty bank shows only after all 50 slots were asked; the failure comes when there is no
    // file to put into the archive.
    EXPECT_EQ(SentCount(), 50u);
    ExpectFailure("Get Bank", "Get Bank failed: Bank does not contain any files");
    EXPECT_EQ(manager->GetOutcome().result, JobResult::kEmptyBank)
        << "how a front end tells an empty bank";
    EXPECT_EQ(manager->GetOutcome().reason, Queue::kEmptyBankText);
    EXPECT_FALSE(fs::exists(bankTwo));
    EXPECT_TRUE(NoWorkFolderLeft());
}

TEST_F(ManagerTest, ProgramFileThatCannotBeWrittenFailsTheJob) {
    StartDrum();
    Emulator::Program program;
    program.present = true;
    program.data = ProgramData(14, 9);
    // Slot 0 needs a program, so that the very first answer makes the manager write a file.
    drum->GetMemory().Set(0, 0, program);
    // The work folder exists as soon as this call returns, and no answer is handled before RunJob
    // pumps. In between, the test can put its obstacle in place.
    manager->GetBank(0, W(bankTwo));
    // A folder where the first program file should go: no file can be created there,
    // even for a user whom permissions do not stop.
    fs::create_directory(fs::path(manager->GetWorkFolder().ToStdString()) / "Program 000.vx4p");
    ASSERT_TRUE(RunJob());
    ExpectFailure("Get Bank", "Get Bank failed: File write error");
    // The first file could not be written, so the second program was not asked for.
    EXPECT_EQ(SentCount(), 1u);
    EXPECT_FALSE(fs::exists(bankTwo));
    EXPECT_TRUE(NoWorkFolderLeft());
}

TEST_F(ManagerTest, WorkFolderThatCannotBeMadeShowsOnlyAStatus) {
    StartDrum();
    MakeBank(root, root / "one.vx4_bank", {0});
    // The fixture's destructor puts the variable back as it was before the test.
    wxSetEnv("TMPDIR", W(root / "no such folder"));
    manager->GetBank(0, W(bankTwo));
    manager->SendBank(W(root / "one.vx4_bank"), 0);
    EXPECT_EQ(manager->GetOutcome().result, JobResult::kFailed);
    // Here both jobs end with a status alone, unlike the other failures, so ExpectFailure does not
    // fit. Neither one begins a transfer.
    const std::vector<wxString> statuses = {"Getting bank 1...", "Unable to create temp dir",
                                            "Sending bank...", "Unable to create temp dir"};
    EXPECT_EQ(progress.statuses, statuses);
    EXPECT_TRUE(progress.boxes.empty());
    EXPECT_EQ(progress.begun, 0);
    EXPECT_EQ(SentCount(), 0u);
}

TEST_F(ManagerTest, RepliesWhileIdleAreDropped) {
    StartDrum();
    Protocol::ProgDump::ProgramInfo info;
    // Calls the handlers directly with no job under way. The progress log must stay empty: a late
    // reply may not show anything to the user.
    manager->OnProgram(Protocol::ProgDump::Result::kOk, info);
    manager->OnAck(Protocol::ProgDump::Result::kFailed);
    EXPECT_TRUE(progress.log.empty());
}

// The drum may hold programs of up to 256 bytes; a frame sent to it carries 245.
TEST_F(ManagerTest, GetBankWarnsOfProgramsThatSendBankCannotSendBack) {
    // No drum is started in this test, so nothing here may pump. The replies are built by hand
    // below.
    manager->GetBank(2, W(bankTwo));
    // One reply for each slot, in the order in which the job asks for them.
    for (int32_t slot = 0; slot < 50; ++slot) {
        const std::vector<uint8_t> data = ProgramData(slot == 11   ? 250
                                                      : slot == 40 ? 256
                                                                   : 14,
                                                      static_cast<uint8_t>(slot));
        // Handed to the handler as received: the emulated drum holds no program
        // over 245 bytes.
        Protocol::ProgDump::CProgDump& handler = manager->GetHandler();
        Pexa::Protocol::ProgDump::CDtaPerf_File reply(&handler,
                                                      Pexa::Protocol::ProgDump::kSystemFieldMask);
        reply.location = 0x42;
        reply.program = static_cast<uint8_t>(slot);
        // The reply only points at the bytes, which live until the end of this pass; it is handed
        // over before that.
        reply.data = data.data();
        reply.size = static_cast<uint32_t>(data.size());
        handler.OnDtaPerf_File(reply);
    }
    // The fiftieth reply ended the job inside the loop, without any run of the event loop.
    ASSERT_FALSE(manager->IsRunning());
    EXPECT_EQ(manager->GetOutcome().result, JobResult::kCompleted);
    EXPECT_EQ(progress.LastStatus(), "Bank 3 saved to file bank two.");
    // Slot indexes 11 and 40 appear as programs 12 and 41. The Get still counts as completed,
    // since the programs were saved; the warnings speak of a later Send.
    const std::vector<wxString> warnings = {
        "Program 12 is 250 bytes: Send Bank cannot send programs over 245 bytes",
        "Program 41 is 256 bytes: Send Bank cannot send programs over 245 bytes"};
    EXPECT_EQ(manager->GetOutcome().warnings, warnings);
    // One box for the whole job, with the status and all warnings together, and not marked as mere
    // information.
    ASSERT_EQ(progress.boxes.size(), 1u);
    EXPECT_EQ(progress.boxes[0].caption, "Get Bank");
    EXPECT_EQ(progress.boxes[0].text,
              "Bank 3 saved to file bank two.\n\n" + warnings[0] + "\n" + warnings[1]);
    EXPECT_FALSE(progress.boxes[0].information);

    // Sending it back is refused before anything is sent, naming the entry and
    // the archive, not the work folder it was unpacked into.
    const size_t sent = SentCount();
    manager->SendBank(W(bankTwo), 5);
    // The first one in the folder's listing order, which the system chooses.
    const wxString head = "There was a problem with the bank archive:\n\n";
    // This text names the entry in the archive, whose number counts from 0, so the program called
    // 12 in the warning is 011 here.
    const wxString first = head + "Program 011.vx4p in bank two.vx4_bank is too large to send "
                                  "(250 bytes, max is 245)";
    const wxString second = head + "Program 040.vx4p in bank two.vx4_bank is too large to send "
                                   "(256 bytes, max is 245)";
    EXPECT_TRUE(progress.LastStatus() == first || progress.LastStatus() == second)
        << progress.LastStatus();
    // The outcome belongs to the latest job, so the warnings of the Get must not appear in that of
    // the refused Send.
    EXPECT_TRUE(manager->GetOutcome().warnings.empty());
    EXPECT_EQ(SentCount(), sent);
    EXPECT_TRUE(NoWorkFolderLeft());
}

// --- the bank history ----------------------------------------------------

// Records the offers to restore instead of showing them.
class CFakeRestoreOffer : public IRestoreOffer {
public:
    struct Offer {
        wxString caption;
        wxString message;
        int32_t bank;
        long id;
    };
    void OfferRestore(const wxString& caption, const wxString& message, int32_t bank,
                      long id) override {
        offers.push_back({caption, message, bank, id});
    }
    std::vector<Offer> offers;
};

// Gives the manager a history, so a Send first fetches the bank and keeps a copy, unless told not
// to. The offer to restore is recorded, and a test can take the entry number from it.
class ManagerHistoryTest : public ManagerTest {
protected:
    ManagerHistoryTest() {
        manager->SetHistory(&history);
        manager->SetRestoreOffer(&offer);
    }
    void NewManagerWithHistory() {
        // A new manager knows neither the history nor the offer, so both are linked again. The
        // history object is the same one, so entry numbers from before stay good.
        NewManager();
        manager->SetHistory(&history);
        manager->SetRestoreOffer(&offer);
    }
    // Bank index 5 with a program of its own in slots 0 to 5, the rest empty.
    void FillBankSix() {
        // Every slot is set, so nothing of the emulator's own contents remains. Slot n gets
        // attribute 0x20 + n and 21 bytes from seed 100 + n; tests that need the same program
        // again build it from these numbers. The programs of MakeBank have 14 bytes and so differ
        // from them.
        for (int slot = 0; slot < 50; ++slot) {
            Emulator::Program program;
            if (slot < 6) {
                program.present = true;
                program.attribute = static_cast<uint8_t>(0x20 + slot);
                program.data = ProgramData(21, static_cast<uint8_t>(100 + slot));
            }
            drum->GetMemory().Set(5, slot, program);
        }
    }
    // Gives the entries newest first, so a test finds the latest copy at index 0.
    std::vector<File::HistoryEntry> Entries() {
        std::vector<File::HistoryEntry> entries;
        EXPECT_EQ(history.List(entries), File::HistoryResult::kOk);
        return entries;
    }
    // Compares bank 6 alone with a saved memory, slot by slot, with empty slots compared as well.
    bool BankSixAs(const Emulator::CProgramMemory& memory) {
        for (int slot = 0; slot < 50; ++slot)
            if (!(drum->GetMemory().Get(5, slot) == memory.Get(5, slot)))
                return false;
        return true;
    }
    File::CBankHistory history{W(root / "history"), File::HistoryLimits{}};
    CFakeRestoreOffer offer;
};

TEST_F(ManagerHistoryTest, SendBankKeepsTheBankFirstAndRestoreBringsItBack) {
    StartDrum();
    FillBankSix();
    const Emulator::CProgramMemory before = drum->GetMemory();
    MakeBank(root, root / "new.vx4_bank", {0, 2, 4});

    manager->SendBank(W(root / "new.vx4_bank"), 5);
    ASSERT_TRUE(RunJob());
    EXPECT_EQ(progress.LastStatus(), "File new sent to Bank 6.");
    EXPECT_TRUE(progress.boxes.empty());
    // First the 50 requests of bank 6, slot by slot, then the three programs.
    const std::vector<Frame> sent = DistinctRequests();
    // 50 requests for the copy and three programs. A program sent before the fiftieth answer would
    // overwrite what the copy is meant to keep.
    ASSERT_EQ(sent.size(), 53u);
    for (size_t i = 0; i < 50; ++i) {
        EXPECT_EQ(TypeOf(sent[i]), kQuery) << i;
        EXPECT_EQ(sent[i][7], 0x45) << i;
        EXPECT_EQ(sent[i][8], i);
    }
    EXPECT_EQ(SlotsWritten(), (std::vector<int32_t>{0, 2, 4}));
    // Both phases in the status line and on one gauge.
    EXPECT_NE(std::find(progress.statuses.begin(), progress.statuses.end(),
                        "Keeping a copy of Bank 6..."),
              progress.statuses.end());
    // The gauge must not fall back when the job passes from copying to sending.
    EXPECT_TRUE(std::is_sorted(progress.percents.begin(), progress.percents.end()));
    EXPECT_EQ(progress.percents.back(), 100.0f);
    EXPECT_TRUE(NoWorkFolderLeft());

    std::vector<File::HistoryEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].kind, File::HistoryKind::kBeforeSend);
    EXPECT_EQ(entries[0].bank, 5);
    // Counts the filled slots of the bank that was copied, not the three programs of the file.
    EXPECT_EQ(entries[0].programs, 6);
    EXPECT_EQ(entries[0].source, W(root / "new.vx4_bank"));
    // The outcome names the entry that undoes this Send.
    EXPECT_EQ(manager->GetOutcome().undo.id, entries[0].id);
    // Makes sure that the Send changed the bank; otherwise the restore below would prove nothing.
    EXPECT_FALSE(BankSixAs(before));

    ASSERT_TRUE(manager->RestoreBank(entries[0].id));
    ASSERT_TRUE(RunJob());
    // Slots 2, 4 and 6 were never overwritten: they are not sent again.
    EXPECT_EQ(progress.LastStatus(), "Bank 6 restored as it was at " +
                                         entries[0].time.Format("%Y-%m-%d %H:%M:%S") +
                                         ". 3 of the 6 programs were on the drum already and "
                                         "were not sent again.");
    EXPECT_TRUE(BankSixAs(before));
    // A restore writes to the drum as well, so it keeps a copy first and can be undone itself. The
    // bank still held six programs then, three of them new.
    entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].kind, File::HistoryKind::kBeforeRestore);
    EXPECT_EQ(entries[0].programs, 6);
    EXPECT_TRUE(NoWorkFolderLeft());
}

TEST_F(ManagerHistoryTest, ASendCutShortOffersTheBankAsItWas) {
    Emulator::Options options;
    options.silentAfter = 53; // the 50 requests and 3 of the 6 programs
    StartDrum(options);
    FillBankSix();
    const Emulator::CProgramMemory before = drum->GetMemory();
    MakeBank(root, root / "new.vx4_bank", {0, 1, 2, 3, 4, 5});

    manager->SendBank(W(root / "new.vx4_bank"), 5);
    // Waits for the fifty-fourth request, the fourth program, which the drum will not answer.
    ASSERT_TRUE(RunUntil([&] { return SentCount() == 54; }));
    // Shortens the wait for this one request. The 53 before it had the normal waits, so a slow
    // machine does not fail the job too early.
    manager->GetHandler().GetTimer().StartTimeout(20);
    ASSERT_TRUE(RunJob());
    // Sent in slot order: the first three slots.
    const wxString failed = progress.LastStatus();
    EXPECT_EQ(failed, "Send Bank failed: No reply from drum. 3 of 6 programs were written to "
                      "Bank 6 (slots 1 to 3); the other slots of Bank 6 are unchanged.");
    EXPECT_TRUE(progress.boxes.empty()) << "the offer shows in place of the message box";
    // An offer is made because the bank is now half changed. It carries the full failure text,
    // since it takes the place of the box, and the number of the copy made before the Send.
    ASSERT_EQ(offer.offers.size(), 1u);
    EXPECT_EQ(offer.offers[0].caption, "Send Bank");
    EXPECT_EQ(offer.offers[0].message, failed);
    EXPECT_EQ(offer.offers[0].bank, 5);
    EXPECT_EQ(offer.offers[0].id, manager->GetOutcome().undo.id);
    EXPECT_FALSE(BankSixAs(before)) << "half new, half old";

    // The drum back (with what it holds now), a new handshake, and the restore.
    Emulator::CProgramMemory now = drum->GetMemory();
    StartDrum();
    drum->GetMemory() = now;
    NewManagerWithHistory();
    ASSERT_TRUE(manager->RestoreBank(offer.offers[0].id));
    ASSERT_TRUE(RunJob());
    EXPECT_TRUE(BankSixAs(before));
}

TEST_F(ManagerHistoryTest, ACopyThatCannotBeMadeSendsNothing) {
    Emulator::Options options;
    // The drum falls silent while the copy is being fetched, long before the first program would
    // go out.
    options.silentAfter = 10;
    StartDrum(options);
    const Emulator::CProgramMemory before = drum->GetMemory();
    MakeBank(root, root / "new.vx4_bank", {0, 1, 2});

    manager->SendBank(W(root / "new.vx4_bank"), 5);
    ASSERT_TRUE(RunUntil([&] { return SentCount() == 11; }));
    // As above, only the unanswered request gets the short wait.
    manager->GetHandler().GetTimer().StartTimeout(20);
    ASSERT_TRUE(RunJob());
    ExpectFailure("Send Bank", "Send Bank failed: No reply from drum. No copy of Bank 6 could be "
                               "kept, so nothing was sent.");
    EXPECT_EQ(SlotsWritten().size(), 0u);
    EXPECT_TRUE(BankSixAs(before));
    // Nothing was written, so there is nothing to restore and the plain message box is shown. A
    // copy that was only partly fetched must not be listed in the history either.
    EXPECT_TRUE(offer.offers.empty());
    EXPECT_TRUE(Entries().empty());
    EXPECT_TRUE(NoWorkFolderLeft());
}

TEST_F(ManagerHistoryTest, GetBankRecordsACopyAndSendWithoutCopyFetchesNothing) {
    StartDrum();
    GetBankTwo();
    std::vector<File::HistoryEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].kind, File::HistoryKind::kGet);
    EXPECT_EQ(entries[0].bank, 2);
    EXPECT_EQ(entries[0].programs, static_cast<int>(EntryNames(bankTwo).size()));
    EXPECT_EQ(entries[0].source, W(bankTwo));

    const size_t before = SentCount();
    // The last argument turns the copy off, so the job begins with the first program and sends no
    // queries.
    manager->SendBank(W(bankTwo), 5, false);
    ASSERT_TRUE(RunJob());
    EXPECT_EQ(SentCount() - before, EntryNames(bankTwo).size());
    EXPECT_EQ(Entries().size(), 1u);
    // 0 means that there is no entry to undo this Send with.
    EXPECT_EQ(manager->GetOutcome().undo.id, 0);

    // An entry that is not there is refused with a text of its own, and so is one
    // whose copy cannot be read.
    EXPECT_FALSE(manager->RestoreBank(99));
    ExpectFailure("Restore Bank", "Unable to restore entry 99: No such entry in the history");
    // Overwrites the kept file while its entry stays listed, so the damage shows only when the
    // copy is read.
    WriteBytes(fs::path(history.PathOf(entries[0]).ToStdString()), "not a bank any more");
    EXPECT_FALSE(manager->RestoreBank(entries[0].id));
    ExpectFailure("Restore Bank", wxString::Format("Unable to restore entry %ld: The kept copy is "
                                                   "damaged",
                                                   entries[0].id));
    // The count has not moved since the Send: neither of the refused restores sent a frame.
    EXPECT_EQ(SentCount() - before, EntryNames(bankTwo).size());
}

TEST_F(ManagerHistoryTest, AGetWhoseCopyCannotBeKeptSaysSoAndSucceeds) {
    StartDrum();
    // A file where the history folder should be.
    fs::create_directories(root);
    // With a plain file at that path the folder cannot be created, whatever rights the user has.
    WriteBytes(root / "history", "in the way");
    GetBankTwo();
    const wxString warning =
        "No copy of Bank 3 was kept in the bank history: Unable to create the history folder";
    // The archive the user asked for was written, so the job is completed. The missing copy
    // becomes a warning in the status line and opens no box.
    EXPECT_EQ(manager->GetOutcome().result, JobResult::kCompleted);
    EXPECT_EQ(progress.LastStatus(), "Bank 3 saved to file bank two. " + warning + ".");
    EXPECT_TRUE(progress.boxes.empty());
    EXPECT_EQ(manager->GetOutcome().warnings, std::vector<wxString>{warning});
    EXPECT_TRUE(fs::exists(bankTwo));
}

// The drum's ports go with every copy kept of its banks.
TEST_F(ManagerHistoryTest, KeptCopiesNameTheDrum) {
    StartDrum();
    // Input and output have the same name here, and the text for the entry gives that name once.
    history.SetDrum("Drum", "Drum");
    GetBankTwo();
    const std::vector<File::HistoryEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(File::HistoryDrumText(entries[0]), "Drum");
}

} // namespace

namespace {

// The drums' lock files in a folder of the test's own.
class ManagerLockTest : public ManagerHistoryTest {
protected:
    ManagerLockTest() {
        // Keeps the locks of this test apart from those of programs running on the same machine,
        // which could otherwise make a drum look busy.
        wxGetEnv("XDG_RUNTIME_DIR", &oldRuntime);
        fs::create_directories(runtime);
        wxSetEnv("XDG_RUNTIME_DIR", W(runtime));
    }
    ~ManagerLockTest() override {
        // As with TMPDIR, an empty old value means that the variable is removed again.
        if (oldRuntime.empty())
            wxUnsetEnv("XDG_RUNTIME_DIR");
        else
            wxSetEnv("XDG_RUNTIME_DIR", oldRuntime);
    }
    const fs::path runtime = root / "runtime";
    wxString oldRuntime;
};

} // namespace

TEST_F(ManagerLockTest, AJobOnADrumThatAnotherJobHoldsDoesNotStart) {
    StartDrum();
    // The first name decides which lock is taken; the second is what others are told about who
    // holds it.
    manager->SetDrum("Bevra Drum", "Bevra Manager");
    const wxString busy = wxString::Format(
        "Bank jobs on Bevra Drum are running in bevra-bank (process %lu); try again when it ends",
        wxGetProcessId());
    {
        // Stands in for another program. The lock is held until the end of this block, where its
        // destructor lets go. It belongs to the test's own process, which is why the expected text
        // carries that process number.
        const File::CDrumLock tool("Bevra Drum", "bevra-bank");
        ASSERT_EQ(tool.Result(), File::DrumLockResult::kOk);
        manager->GetBank(2, W(bankTwo));
        EXPECT_FALSE(manager->IsRunning());
        // A result of its own tells a busy drum from other failures. The refusal comes before any
        // request and before the transfer begins.
        EXPECT_EQ(manager->GetOutcome().result, JobResult::kDrumBusy);
        EXPECT_EQ(manager->GetOutcome().text, busy);
        ExpectFailure("Get Bank", busy);
        EXPECT_EQ(SentCount(), 0u);
        EXPECT_EQ(progress.begun, 0);
    }
    // Free again: the job runs and holds the drum while it does.
    MakeBank(root, root / "new.vx4_bank", {0, 1, 2});
    manager->SendBank(W(root / "new.vx4_bank"), 5);
    ASSERT_TRUE(manager->IsRunning());
    // This object is refused the lock, so it holds nothing and does not hinder the running job,
    // though it lives to the end of the test.
    const File::CDrumLock other("Bevra Drum", "bevra-bank");
    EXPECT_EQ(other.Result(), File::DrumLockResult::kHeld);
    EXPECT_EQ(other.GetRefusal(),
              wxString::Format("Bank jobs on Bevra Drum are running in Bevra Manager (process "
                               "%lu); try again when it ends",
                               wxGetProcessId()));
    ASSERT_TRUE(RunJob());
    EXPECT_EQ(manager->GetOutcome().result, JobResult::kCompleted);
    // Shows that the end of the job freed the drum. The temporary gives the lock back at the end
    // of the statement.
    EXPECT_EQ(File::CDrumLock("Bevra Drum", "bevra-bank").Result(), File::DrumLockResult::kOk);
    // Another drum is another lock.
    EXPECT_NE(File::DrumLockPath("Bevra Drum"), File::DrumLockPath("Bevra Drum 2"));
    // Characters that cannot stand in a file name, or would lead into another folder, become
    // underscores: "a/b:c" gives a_b_c.
    EXPECT_TRUE(File::DrumLockPath("a/b:c").EndsWith("bevra-drum-a_b_c.lock"));
}

TEST_F(ManagerHistoryTest, RestoreNamesTheSlotsItCouldNotEmpty) {
    StartDrum();
    FillBankSix(); // slots 1 to 6 hold programs, the rest are empty
    // Slot index 0 replaces a program; 7 and 21 fill slots that were empty. There is no message to
    // empty a slot, so a restore can bring back the first but not the other two.
    MakeBank(root, root / "new.vx4_bank", {0, 7, 21});
    manager->SendBank(W(root / "new.vx4_bank"), 5);
    ASSERT_TRUE(RunJob());
    const long id = manager->GetOutcome().undo.id;
    File::HistoryEntry entry;
    // The entry is needed for its time, which is part of the expected text.
    ASSERT_EQ(history.Find(id, entry), File::HistoryResult::kOk);

    ASSERT_TRUE(manager->RestoreBank(id));
    ASSERT_TRUE(RunJob());
    // Of the six programs kept, the Send changed only the one in slot 1, so five are the same
    // already and one goes out again. Indexes 7 and 21 are shown as slots 8 and 22.
    const wxString expected = "Bank 6 restored as it was at " +
                              entry.time.Format("%Y-%m-%d %H:%M:%S") +
                              ", except slots 8 and 22, which were empty then and still hold "
                              "the programs sent since (a drum cannot empty a slot). 5 of the "
                              "6 programs were on the drum already and were not sent again.";
    EXPECT_EQ(progress.LastStatus(), expected);
    EXPECT_EQ(manager->GetOutcome().text, expected);
    EXPECT_EQ(manager->GetOutcome().entry, id);
    EXPECT_EQ(manager->GetOutcome().notUndone, (std::vector<int32_t>{7, 21}));
    // A single slot changes the wording: "slot", "was" and "holds" in place of the plural forms.
    // With no count of programs already there, the text ends after the exception.
    EXPECT_EQ(RestoredText(5, "18:31:10", {7}),
              "Bank 6 restored as it was at 18:31:10, except slot 8, which was empty then and "
              "still holds the program sent since (a drum cannot empty a slot).");
}

TEST_F(ManagerHistoryTest, AProgramWithoutDataIsKeptAndRestoredAsTheDrumHeldIt) {
    StartDrum();
    FillBankSix(); // slots 1 to 6 hold programs
    // The drum answers slot 7 with a data message of size 0 and attribute 8.
    Emulator::Program noData;
    noData.present = true;
    noData.attribute = 0x08;
    // Index 6 is the slot shown as 7. It counts as filled although it has no bytes, so presence
    // may not be judged by the size of the data.
    drum->GetMemory().Set(5, 6, noData);
    const Emulator::CProgramMemory before = drum->GetMemory();
    // Overwrites one ordinary program and the one without data, so the restore has to bring back
    // both.
    MakeBank(root, root / "new.vx4_bank", {0, 6});
    manager->SendBank(W(root / "new.vx4_bank"), 5);
    ASSERT_TRUE(RunJob());
    ASSERT_EQ(manager->GetOutcome().result, JobResult::kCompleted) << progress.LastStatus();

    // The copy before the Send has slot 7 as the drum held it.
    const long id = manager->GetOutcome().undo.id;
    File::HistoryEntry entry;
    ASSERT_EQ(history.Find(id, entry), File::HistoryResult::kOk);
    // The six of FillBankSix and the one without data.
    EXPECT_EQ(entry.programs, 7);
    CBankSlots asItWas;
    wxString error;
    ASSERT_TRUE(ReadBankSlots(history.PathOf(entry), asItWas, error)) << error;
    EXPECT_EQ(asItWas.Count(), 7);
    ASSERT_TRUE(asItWas.At(6).has_value());
    // An entry with an attribute and no bytes is not the same as no entry: read as empty, slot 7
    // would wrongly be listed among those that cannot be restored.
    EXPECT_TRUE(asItWas.At(6)->data.empty());
    EXPECT_EQ(asItWas.At(6)->attribute, 0x08);

    ASSERT_TRUE(manager->RestoreBank(id));
    ASSERT_TRUE(RunJob());
    EXPECT_EQ(manager->GetOutcome().result, JobResult::kCompleted) << progress.LastStatus();
    EXPECT_TRUE(manager->GetOutcome().notUndone.empty()) << "slot 7 held a program then";
    // Just the two slots that the Send changed are written back.
    EXPECT_EQ(manager->GetOutcome().written, (std::vector<int32_t>{0, 6}));
    EXPECT_TRUE(BankSixAs(before));

    // What the restore's preview weighed: the bank before the restore (its copy)
    // against the entry. Slot 7 changes back; nothing is new where there was none.
    const std::vector<File::HistoryEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    ASSERT_EQ(entries[0].kind, File::HistoryKind::kBeforeRestore);
    CBankSlots beforeRestore;
    ASSERT_TRUE(ReadBankSlots(history.PathOf(entries[0]), beforeRestore, error)) << error;
    // The bank on the drum is the first argument and the entry to be restored the second, the same
    // order as for a Send from a file.
    const SendPreview restore = PreviewSend(beforeRestore, asItWas);
    EXPECT_EQ(restore.change, (std::vector<int32_t>{0, 6}));
    EXPECT_TRUE(restore.added.empty());
    EXPECT_EQ(restore.same, (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

TEST_F(ManagerHistoryTest, CancelOfASendOffersTheBankAsItWas) {
    StartDrum();
    FillBankSix();
    MakeBank(root, root / "new.vx4_bank", {0, 1, 2, 3, 4, 5});
    manager->SendBank(W(root / "new.vx4_bank"), 5);
    // Counts data frames, so the 50 requests for the copy are over by then. Four of the six
    // programs are still to come, which leaves the cancel something to stop.
    ASSERT_TRUE(RunUntil([&] { return SlotsWritten().size() >= 2; }));
    progress.Cancel();
    ASSERT_TRUE(RunJob());
    const JobOutcome& outcome = manager->GetOutcome();
    EXPECT_EQ(outcome.result, JobResult::kCancelled);
    EXPECT_TRUE(outcome.text.StartsWith("Send Bank cancelled. ")) << outcome.text;
    // Something was written, and that is why an offer follows; a cancel before the first program
    // makes none.
    EXPECT_FALSE(outcome.written.empty());
    ASSERT_EQ(offer.offers.size(), 1u);
    EXPECT_EQ(offer.offers[0].caption, "Send Bank");
    EXPECT_EQ(offer.offers[0].message, outcome.text) << "the whole text";
    EXPECT_EQ(offer.offers[0].id, outcome.undo.id);
}

TEST_F(ManagerHistoryTest, APausedJobSendsNoNextProgramUntilResumed) {
    StartDrum();
    MakeBank(root, root / "new.vx4_bank", {0, 1, 2, 3, 4, 5});
    manager->SendBank(W(root / "new.vx4_bank"), 5);
    ASSERT_TRUE(RunUntil([&] { return SlotsWritten().size() >= 1; }));
    manager->Pause();
    // A pause does not break off the program under way. The job reports that it has stalled once
    // that one is answered, and only then can the counts be compared.
    ASSERT_TRUE(RunUntil([&] { return manager->GetJob()->stalled; }));
    // The program under way was answered; none went out after it.
    EXPECT_EQ(SlotsWritten().size(), manager->GetJob()->GetOutcome().written.size());
    // The copy was the first phase, so a job that has stalled after a program must be in the
    // second.
    EXPECT_EQ(manager->GetJob()->GetPhaseName(), "Send Bank");
    EXPECT_TRUE(
        manager->GetJob()->DescribeDrum().EndsWith("; the other slots of Bank 6 are unchanged."));
    manager->Resume();
    ASSERT_TRUE(RunJob());
    EXPECT_EQ(manager->GetOutcome().result, JobResult::kCompleted);
    // Six programs acknowledged and six sent: the pause neither lost one nor sent one twice.
    EXPECT_EQ(manager->GetOutcome().written.size(), 6u);
    EXPECT_EQ(SlotsWritten().size(), 6u);
}

namespace {

// Answers the question at once instead of opening a dialog, and keeps each question asked. A test
// that wants a refusal sets answer to false before it starts the job.
class CFakeSendPreview : public ISendPreview {
public:
    bool ConfirmSend(PreviewKind kind, int32_t bank, const wxString& text) override {
        questions.push_back({kind, bank, text});
        return answer;
    }
    struct Question {
        PreviewKind kind;
        int32_t bank;
        wxString text;
    };
    std::vector<Question> questions;
    bool answer = true;
};

class ManagerPreviewTest : public ManagerHistoryTest {
protected:
    // Set on the manager that exists now. NewManagerWithHistory does not link the preview to a new
    // one.
    ManagerPreviewTest() { manager->SetSendPreview(&preview); }

    // Bank 6 as FillBankSix leaves it, but slot 0 as the drum holds it, slot 1
    // changed, slot 10 new; slots 2 to 5 have nothing in the file.
    void MakeMixedBank(const fs::path& archive) {
        const fs::path folder = root / "mixed";
        fs::create_directories(folder);
        // Seed 100, attribute 0x20 and 21 bytes are just what FillBankSix puts into slot 0, so
        // this program counts as the same. Slot 1 keeps its attribute 0x21 but takes seed 7 in
        // place of 101, so only its data differs.
        WriteProgram(folder / "Program 000.vx4p", 0, ProgramData(21, 100), 0x20, 0x45);
        WriteProgram(folder / "Program 001.vx4p", 1, ProgramData(21, 7), 0x21, 0x45);
        WriteProgram(folder / "Program 010.vx4p", 10, ProgramData(14, 8), 0x21, 0x45);
        ASSERT_TRUE(ZipFolder(folder, archive));
    }
    // The slots the data frames that reached the drum were for.
    CFakeSendPreview preview;
};

TEST_F(ManagerPreviewTest, PreviewCountsEachSlotAndTheSameProgramsAreNotSentAgain) {
    StartDrum();
    FillBankSix();
    MakeMixedBank(root / "mixed.vx4_bank");
    manager->SendBank(W(root / "mixed.vx4_bank"), 5);
    ASSERT_TRUE(RunJob());

    ASSERT_EQ(preview.questions.size(), 1u);
    EXPECT_EQ(preview.questions[0].kind, PreviewKind::kSend);
    EXPECT_EQ(preview.questions[0].bank, 5);
    // The numbers in brackets count from 1. Seven slots are mentioned, 1 + 1 + 1 + 4; those that
    // are empty in both the drum and the file are left out.
    EXPECT_EQ(preview.questions[0].text,
              "Send Bank to Bank 6:\n"
              "Changes: 1 slot (2)\n"
              "Already the same, not sent again: 1 slot (1)\n"
              "New where there was none: 1 slot (11)\n"
              "Keep what they hold (nothing for them in the file): 4 slots (3 to 6)");
    // The drum's own log of frames: no program went to slot 1 (index 0).
    EXPECT_EQ(SlotsWritten(), (std::vector<int32_t>{1, 10}));
    const JobOutcome& outcome = manager->GetOutcome();
    EXPECT_EQ(outcome.result, JobResult::kCompleted);
    // The program that was the same is listed as skipped, not as written, so the two lists
    // together make up the file.
    EXPECT_EQ(outcome.skipped, std::vector<int32_t>{0});
    EXPECT_EQ(outcome.written, (std::vector<int32_t>{1, 10}));
    EXPECT_EQ(progress.LastStatus(), "File mixed sent to Bank 6. 1 of the 3 programs was on the "
                                     "drum already and was not sent again.");
    EXPECT_EQ(drum->GetMemory().Get(5, 10).data, ProgramData(14, 8));
    EXPECT_TRUE(NoWorkFolderLeft());
}

TEST_F(ManagerPreviewTest, ARestoreAsksAsARestoreWithTheSlotsItCannotEmptyApart) {
    StartDrum();
    FillBankSix();
    // Slot 2 changed, slot 11 filled.
    MakeMixedBank(root / "mixed.vx4_bank");
    // This Send asks the first question; the one from the restore is therefore at index 1.
    manager->SendBank(W(root / "mixed.vx4_bank"), 5);
    ASSERT_TRUE(RunJob());
    File::HistoryEntry entry;
    ASSERT_EQ(history.Find(manager->GetOutcome().undo.id, entry), File::HistoryResult::kOk);

    ASSERT_TRUE(manager->RestoreBank(entry.id));
    ASSERT_TRUE(RunJob());
    ASSERT_EQ(preview.questions.size(), 2u);
    EXPECT_EQ(preview.questions[1].kind, PreviewKind::kRestore);
    EXPECT_EQ(preview.questions[1].bank, 5);
    // Index 1 goes back, and the other five of the six kept programs are unchanged. Index 10 was
    // empty when the copy was made, so it stands apart as something the restore cannot undo, and
    // not under a heading for slots that keep their programs.
    EXPECT_EQ(preview.questions[1].text,
              "Restore Bank 6 as it was at " + entry.time.Format("%Y-%m-%d %H:%M:%S") +
                  ":\n"
                  "Go back as they were: 1 slot (2)\n"
                  "Already as they were, not sent again: 5 slots (1 and 3 to 6)\n"
                  "\n"
                  "Cannot be emptied: 1 slot (11) was empty then and keeps what it holds now "
                  "(a drum cannot empty a slot).");
    // Covers both jobs: 1 and 10 from the Send, then 1 alone from the restore.
    EXPECT_EQ(SlotsWritten(), (std::vector<int32_t>{1, 10, 1}));
}

TEST_F(ManagerPreviewTest, CancelAtThePreviewWritesNothing) {
    StartDrum();
    FillBankSix();
    const Emulator::CProgramMemory before = drum->GetMemory();
    MakeMixedBank(root / "mixed.vx4_bank");
    // The user says no when the preview is shown, which is after the drum's bank was read and
    // before any program goes out.
    preview.answer = false;
    manager->SendBank(W(root / "mixed.vx4_bank"), 5);
    ASSERT_TRUE(RunJob());

    EXPECT_EQ(preview.questions.size(), 1u);
    EXPECT_TRUE(SlotsWritten().empty());
    EXPECT_TRUE(BankSixAs(before));
    EXPECT_EQ(manager->GetOutcome().result, JobResult::kCancelled);
    // The file has three programs, but one is on the drum already. The text counts the two that
    // would have been written.
    EXPECT_EQ(progress.LastStatus(),
              "Send Bank cancelled. None of the 2 programs was written; Bank 6 is unchanged.");
    // The bank is unchanged, so there is nothing to offer back.
    EXPECT_TRUE(offer.offers.empty());
    EXPECT_TRUE(NoWorkFolderLeft());
}

TEST_F(ManagerPreviewTest, ASendThatChangesNothingAsksNothingAndWritesNothing) {
    StartDrum();
    FillBankSix();
    const fs::path folder = root / "same";
    fs::create_directories(folder);
    // Rebuilds the programs of slots 0 to 2 from the numbers of FillBankSix, seed 100 + n and
    // attribute 0x20 + n. The file names differ, which must not matter.
    for (int slot = 0; slot < 3; ++slot)
        WriteProgram(folder / ("p" + std::to_string(slot) + ".vx4p"), slot,
                     ProgramData(21, static_cast<uint8_t>(100 + slot)), 0x20 + slot, 0x45);
    ASSERT_TRUE(ZipFolder(folder, root / "same.vx4_bank"));
    manager->SendBank(W(root / "same.vx4_bank"), 5);
    ASSERT_TRUE(RunJob());

    // With nothing to write there is nothing to confirm, so the job ends as completed without a
    // question.
    EXPECT_TRUE(preview.questions.empty());
    EXPECT_TRUE(SlotsWritten().empty());
    EXPECT_EQ(manager->GetOutcome().result, JobResult::kCompleted);
    EXPECT_EQ(manager->GetOutcome().skipped, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(progress.LastStatus(),
              "Bank 6 already holds every program of the file: nothing was written.");
    // One status for the end: a front end that logs them all shows no other.
    EXPECT_EQ(
        std::count_if(progress.statuses.begin(), progress.statuses.end(),
                      [](const wxString& status) { return status.Contains("sent to Bank 6"); }),
        0);
}

// Keeps every outcome it is given, with the drum named.
class CFakeJobRecord : public IJobRecord {
public:
    void RecordJob(const JobOutcome& outcome, const wxString& drum,
                   const File::CBankHistory* history) override {
        // Stores a copy of the outcome, so the test can look at each job after the next one has
        // replaced the manager's own.
        outcomes.push_back(outcome);
        drums.push_back(drum);
        histories.push_back(history);
    }
    std::vector<JobOutcome> outcomes;
    std::vector<wxString> drums;
    std::vector<const File::CBankHistory*> histories;
};

TEST_F(ManagerHistoryTest, EveryJobThatEndsIsRecordedOnceWithWhatItReadOrSent) {
    StartDrum();
    FillBankSix();
    CFakeJobRecord record;
    // The name given here is handed back with each record, whatever the ports are called.
    manager->SetJobRecord(&record, "Drum Out");

    manager->GetBank(5, W(bankTwo));
    ASSERT_TRUE(RunJob());
    ASSERT_EQ(record.outcomes.size(), 1u);
    EXPECT_EQ(record.drums[0], "Drum Out");
    EXPECT_EQ(record.histories[0], &history);
    EXPECT_TRUE(record.outcomes[0].Completed());
    EXPECT_FALSE(record.outcomes[0].look);
    EXPECT_EQ(record.outcomes[0].file, W(bankTwo));
    // The Get's own copy in the history.
    ASSERT_EQ(Entries().size(), 1u);
    // A Get reports its copy as kept, while a Send reports as undo the copy that takes it back.
    EXPECT_EQ(record.outcomes[0].kept.id, Entries()[0].id);

    // A read just to look at a bank. It is recorded like other jobs but marked as a look, and it
    // leaves no copy in the history.
    manager->ReadBank(5, W(root / "look.vx4_bank"));
    ASSERT_TRUE(RunJob());
    ASSERT_EQ(record.outcomes.size(), 2u);
    EXPECT_TRUE(record.outcomes[1].look);
    EXPECT_EQ(record.outcomes[1].kept.id, 0);

    MakeBank(root, root / "new.vx4_bank", {0, 2, 4});
    manager->SendBank(W(root / "new.vx4_bank"), 5);
    ASSERT_TRUE(RunJob());
    ASSERT_EQ(record.outcomes.size(), 3u);
    // A reference into the list stays good here because no further job is recorded after this one.
    const JobOutcome& send = record.outcomes[2];
    EXPECT_EQ(send.kind, JobKind::kSend);
    EXPECT_EQ(send.written, (std::vector<int32_t>{0, 2, 4}));
    EXPECT_NE(send.undo.id, 0);
    // The record also carries the programs that were to be sent, so it can be compared with the
    // drum later without the file. Slot 2 holds the 14 bytes from seed 2 that MakeBank put there.
    EXPECT_EQ(send.sending.Count(), 3);
    ASSERT_TRUE(send.sending.At(2));
    EXPECT_EQ(send.sending.At(2)->data, ProgramData(14, 2));
}

} // namespace
