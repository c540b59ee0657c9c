// CEngine: the handshake it starts, the texts it shows and the acceptance test.
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <optional>
#include <vector>
#include <wx/filename.h>

#include "engine/engine.h"
#include "harl/port/port_midi.h"
#include "harl/ui/bank_prompt.h"
#include "manager/manager.h"
#include "pexa/port/bitstream.h"
#include "pexa/port/protocol_base.h"
#include "tests/support/ctrl_frames.h"
#include "tests/support/fake_progress.h"
#include "tests/support/wait_for.h"

namespace {

using CtrlTest::Bytes;
using EngineTest::CFakeProgress;

// The window's MIDI port with its output replaced by a record of the frames.
class CRecordingPort : public Harl::Port::CPortMIDI {
public:
    // Keeps frames away from a MIDI device and lets a test read what the engine would have sent.
    // The protocol argument is not needed for that.
    int Send(Pexa::Port::CProtocolBase*, Pexa::Port::CBitStream& frame) override {
        const uint8_t* data = frame.GetData();
        // The stream counts its position in bits, so a position of 80 copies 10 bytes. The record
        // owns its copy and stays valid after the caller's stream is gone.
        sent.emplace_back(data, data + frame.GetPosition() / 8);
        return static_cast<int>(sent.size());
    }
    // Hands a frame to the port's own Receive, so it reaches the handler registered for its
    // protocol, as a reply from the drum would. The stream wants its length in bits, hence the
    // factor 8.
    Pexa::Port::PortStatus Deliver(Bytes frame) {
        Pexa::Port::CBitStream in(frame.data(), static_cast<uint32_t>(frame.size() * 8));
        return Receive(in);
    }
    // In sending order. A completed handshake leaves two frames here, and the tests count on from
    // that.
    std::vector<Bytes> sent;
};

// The texts are written out here rather than taken from the engine, so a changed wording fails the
// tests.
const char* const kReady = "Ready to roll";
const char* const kTooOld = "The OS in your drum is too old. Please upgrade.";
const char* const kNoReply = "No reply from drum. Please check MIDI setup.";

TEST(Engine, ConstructionShowsHandshakingAndSendsTheFirstQuery) {
    CRecordingPort port;
    CFakeProgress progress;
    CEngine engine(&progress, &port);
    // Constructing the engine is enough to start the handshake; no separate call follows.
    EXPECT_EQ(progress.statuses, std::vector<wxString>{"Handshaking..."});
    ASSERT_EQ(port.sent.size(), 1u);
    EXPECT_EQ(port.sent[0], CtrlTest::kQryVersionSpec);
    EXPECT_EQ(engine.GetCtrl().GetState(), Protocol::CCtrl::kAwaitSpec);
    EXPECT_TRUE(engine.GetCtrl().GetTimer().IsRunning());
    EXPECT_EQ(engine.GetCtrl().GetTimer().GetInterval(), 1000); // the first attempt
    EXPECT_TRUE(progress.connectedCalls.empty()) << "the window disconnects, not the engine";
}

TEST(Engine, DestructionLeavesThePort) {
    CRecordingPort port;
    CFakeProgress progress;
    {
        CEngine engine(&progress, &port);
        // The port answers with the shared dummy for a number without a handler, so comparing
        // addresses tells whether protocol 7 is taken.
        EXPECT_NE(port.GetProtocol(7), &Pexa::Port::CProtocolDummy::Shared());
    }
    // The engine must take its handler off the port when it ends, or the port would keep a pointer
    // to a destroyed object.
    EXPECT_EQ(port.GetProtocol(7), &Pexa::Port::CProtocolDummy::Shared());
    // A late reply now reaches nobody.
    EXPECT_EQ(port.Deliver(CtrlTest::RpyVersionSpec(0, 1, 2)), Pexa::Port::PortStatus::kOk);
    // The one status is "Handshaking..." from the construction.
    EXPECT_EQ(progress.statuses.size(), 1u);
}

TEST(Engine, NoReplyBecomesStatusText) {
    CRecordingPort port;
    CFakeProgress progress;
    CEngine engine(&progress, &port);
    // Empty until the handshake has had an outcome.
    EXPECT_FALSE(engine.GetHandshakeResult());
    // Calls the engine's result callback directly, which spares the test the wait for the timer.
    engine.OnCtrlResult(Protocol::CtrlResult::kNoReply);
    EXPECT_EQ(progress.LastStatus(), kNoReply);
    EXPECT_EQ(engine.GetHandshakeResult(), Protocol::CtrlResult::kNoReply)
        << "for a front end without a status line";
    EXPECT_TRUE(progress.connectedCalls.empty()) << "failures leave the indicator alone";
}

struct Acceptance {
    const char* description;
    // The drum's protocol list as a complete reply frame, built from pairs of protocol number and
    // version.
    Bytes protocols;
    bool accepted;
};

// Version 3 is matched exactly: 2 and 4 are both refused. The last row has a 3 in the list, but
// not beside number 8, so a search that ignored the pairing would fail it.
TEST(Engine, AcceptsProtocolEightInVersionThreeExactly) {
    const Acceptance cases[] = {
        {"7 and 8 in version 3", CtrlTest::RpyProtocolGood(), true},
        {"8 in version 3 alone", CtrlTest::RpyProtocol({{8, 3}}), true},
        {"8 in version 2", CtrlTest::RpyProtocol({{7, 0}, {8, 2}}), false},
        {"8 in version 4", CtrlTest::RpyProtocol({{7, 0}, {8, 4}}), false},
        {"8 in version 0", CtrlTest::RpyProtocol({{8, 0}}), false},
        {"8 missing", CtrlTest::RpyProtocol({{7, 0}}), false},
        {"empty list", CtrlTest::RpyProtocol({}), false},
        {"3 listed under number 24 only", CtrlTest::RpyProtocol({{24, 3}, {7, 0}}), false},
    };
    for (const Acceptance& c : cases) {
        SCOPED_TRACE(c.description);
        // The port and the progress display come before the engine because it uses both from its
        // constructor on. Being declared first, they are also destroyed after it.
        CRecordingPort port;
        CFakeProgress progress;
        CEngine engine(&progress, &port);
        // The version-spec reply has to come first; a protocol list that arrives before it is
        // dropped.
        port.Deliver(CtrlTest::RpyVersionSpec(0, 1, 2));
        port.Deliver(c.protocols);
        const std::vector<wxString> expected = {"Handshaking...", c.accepted ? kReady : kTooOld};
        EXPECT_EQ(progress.statuses, expected);
        // One call in either case: a refused drum reports false, unlike a time-out, which reports
        // nothing.
        EXPECT_EQ(progress.connectedCalls, std::vector<bool>{c.accepted});
        // The version-spec query and the protocol query. Neither outcome sends a further frame.
        EXPECT_EQ(port.sent.size(), 2u);
    }
}

// A sequence of replies and time-outs, with the status texts and connection reports it should
// leave behind.
struct Story {
    const char* description;
    std::vector<Bytes> replies; // empty frame: the time-out fires
    std::vector<wxString> statuses;
    // One value for each protocol list that was judged; empty if the handshake got no further than
    // time-outs.
    std::vector<bool> connected;
};

TEST(Engine, HandshakeStories) {
    // Left empty: the loop below takes an empty frame as a time-out.
    const Bytes timeout;
    const Bytes spec = CtrlTest::RpyVersionSpec(0, 1, 2);
    const Bytes specInvalid = CtrlTest::RpyVersionSpec(3, 0, 0);
    const Bytes good = CtrlTest::RpyProtocolGood();
    const Story stories[] = {
        {"silent drum", {timeout}, {"Handshaking...", kNoReply}, {}},
        {"late spec reply ends ready",
         {timeout, spec, good},
         {"Handshaking...", kNoReply, kReady},
         {true}},
        {"spec status 3 still leads on", {specInvalid, good}, {"Handshaking...", kReady}, {true}},
        {"second spec reply while the list is awaited is dropped",
         {spec, spec, good},
         {"Handshaking...", kReady},
         {true}},
        {"unrequested list after success is dropped",
         {spec, good, good},
         {"Handshaking...", kReady},
         {true}},
        {"list before the version-spec reply is dropped",
         {good, spec, good},
         {"Handshaking...", kReady},
         {true}},
        {"each time-out shows the text again",
         {timeout, timeout},
         {"Handshaking...", kNoReply, kNoReply},
         {}},
    };
    for (const Story& s : stories) {
        SCOPED_TRACE(s.description);
        CRecordingPort port;
        CFakeProgress progress;
        CEngine engine(&progress, &port);
        for (const Bytes& reply : s.replies) {
            if (reply.empty())
                engine.OnCtrlResult(Protocol::CtrlResult::kNoReply); // what the timer reports
            else
                port.Deliver(reply);
        }
        // The complete history is compared, not just the last text, so a dropped reply that still
        // caused a status would show.
        EXPECT_EQ(progress.statuses, s.statuses);
        EXPECT_EQ(progress.connectedCalls, s.connected);
    }
}

TEST(Engine, EachAcceptedHandshakeReplacesTheBankManager) {
    CRecordingPort port;
    CFakeProgress progress;
    const Pexa::Port::CProtocolBase* none = &Pexa::Port::CProtocolDummy::Shared();
    {
        // The inner block ends the engine while the port lives on, so that the port can be
        // examined afterwards.
        CEngine engine(&progress, &port);
        // A handshake run again on the same engine, from its first reply on.
        auto handshake = [&](const Bytes& protocols) {
            // Puts the handler back to waiting for the version-spec reply. Without this the
            // replies of a second handshake would be dropped as unrequested.
            engine.GetCtrl().SetState(Protocol::CCtrl::kAwaitSpec);
            port.Deliver(CtrlTest::RpyVersionSpec(0, 1, 2));
            port.Deliver(protocols);
        };
        // Number 8 stays unclaimed until a drum has been accepted.
        EXPECT_EQ(port.GetProtocol(8), none);
        handshake(CtrlTest::RpyProtocolGood());
        ASSERT_NE(engine.GetManager(), nullptr);
        EXPECT_EQ(port.GetProtocol(8), &engine.GetManager()->GetHandler());
        // A waiting handler marks the first manager: the next one starts idle.
        ASSERT_TRUE(engine.GetManager()->GetHandler().RequestProgram(0, 0));

        handshake(CtrlTest::RpyProtocolGood());
        ASSERT_NE(engine.GetManager(), nullptr);
        // Idle shows that this is a new manager, as the first one had a request pending. Comparing
        // pointers would not prove it, because the new object may be given the old one's address.
        EXPECT_EQ(engine.GetManager()->GetHandler().GetPending(),
                  Protocol::ProgDump::Pending::kIdle);
        EXPECT_EQ(port.GetProtocol(8), &engine.GetManager()->GetHandler());

        handshake(CtrlTest::RpyProtocol({{7, 0}, {8, 2}}));
        EXPECT_EQ(engine.GetManager(), nullptr) << "a refused drum leaves no manager";
        // Along with the manager its handler must leave the port, so number 8 is back at the
        // dummy.
        EXPECT_EQ(port.GetProtocol(8), none);

        // A refusal is not final: a later accepted handshake creates a manager again.
        handshake(CtrlTest::RpyProtocolGood());
        EXPECT_TRUE(engine.HasManager());
    }
    EXPECT_EQ(port.GetProtocol(8), none) << "the engine's end takes the manager with it";
}

TEST(Engine, TimeoutFiresThroughTheEventLoop) {
    CRecordingPort port;
    CFakeProgress progress;
    CEngine engine(&progress, &port);
    // The handler's own timer, shortened, on a clock past the whole budget:
    // the same path as the silent 5 s.
    engine.GetCtrl().GetTimer().SetClock([] { return std::numeric_limits<int64_t>::max() / 2; });
    // Started after the clock was replaced, so that when the 20 ms run out the time allowed for
    // the handshake is already spent and the result is "no reply". The clock stands at half the
    // largest value, which leaves room to add to it without overflow.
    engine.GetCtrl().GetTimer().StartTimeout(20);
    // The timer's event arrives through the event loop, so the test has to wait for it. The second
    // status follows "Handshaking...".
    ASSERT_TRUE(BevraTest::WaitFor("progress.statuses.size() == 2",
                                   [&] { return progress.statuses.size() == 2; }));
    EXPECT_EQ(progress.LastStatus(), kNoReply);
}

// A bank prompt that records what it was asked and gives a set answer.
class CFakePrompt : public IBankPrompt {
public:
    // Fetching a bank has no preselected file, so an empty string is recorded.
    std::optional<BankChoice> AskGetBank() override { return Ask("get", wxString()); }
    std::optional<BankChoice> AskSendBank(const wxString& preselected) override {
        return Ask("send", preselected);
    }

    struct Asked {
        const char* kind;
        wxString preselected;
    };
    // One entry per prompt shown, in order; its size tells whether the engine asked at all.
    std::vector<Asked> asked;
    // No value stands for a cancelled prompt, which is also the state before a test sets an
    // answer.
    std::optional<BankChoice> answer;

private:
    std::optional<BankChoice> Ask(const char* kind, const wxString& preselected) {
        // Recorded before the answer is returned, so a cancelled prompt counts as well.
        asked.push_back({kind, preselected});
        return answer;
    }
};

// An engine whose handshake accepted the drum, so that it holds a bank manager.
struct ConnectedEngine {
    // Runs the whole handshake in the constructor, so tests start with two frames sent and the
    // ready text as last status.
    ConnectedEngine() : engine(&progress, &port, &prompt) {
        port.Deliver(CtrlTest::RpyVersionSpec(0, 1, 2));
        port.Deliver(CtrlTest::RpyProtocolGood());
    }
    // The engine is declared last: members are constructed in this order and destroyed in reverse,
    // and the engine uses the other three.
    CRecordingPort port;
    CFakeProgress progress;
    CFakePrompt prompt;
    CEngine engine;
};

TEST(EngineBank, ConfirmedAnswersGoToTheBankManager) {
    ConnectedEngine c;
    ASSERT_TRUE(c.engine.HasManager());
    // The archive's folder must exist and be writable before the drum is asked.
    c.prompt.answer = BankChoice{wxFileName::GetTempDir() + "/Bank 3.vx4_bank", 2};
    EXPECT_TRUE(c.engine.GetBank());
    // The job runs: the first program request is out.
    EXPECT_TRUE(c.engine.GetManager()->IsRunning());
    // Two frames from the handshake and one program request.
    EXPECT_EQ(c.port.sent.size(), 3u);
    EXPECT_FALSE(c.engine.SendBank("/dropped.vx4_bank")) << "not while a job runs";
    // The refused send did not open a prompt; the one recorded is from GetBank.
    EXPECT_EQ(c.prompt.asked.size(), 1u);

    // The drum does not answer: the job ends.
    c.engine.GetManager()->OnProgram(Protocol::ProgDump::Result::kNoReply, {});
    ASSERT_FALSE(c.engine.GetManager()->IsRunning());
    c.prompt.answer = BankChoice{"/banks/other/Kit.vx4_bank", 5};
    // True means that the confirmed answer was passed on, not that a transfer began: the file does
    // not exist, and no frame goes out.
    EXPECT_TRUE(c.engine.SendBank("/dropped.vx4_bank"));
    // From here on the prompt counts as cancelled.
    c.prompt.answer.reset();
    EXPECT_FALSE(c.engine.GetBank());

    // Get, send and the cancelled get. The send refused during the job left no entry.
    ASSERT_EQ(c.prompt.asked.size(), 3u);
    EXPECT_STREQ(c.prompt.asked[0].kind, "get");
    EXPECT_STREQ(c.prompt.asked[1].kind, "send");
    // The dropped file is just a suggestion to the prompt; the status text below names the file
    // from the answer instead.
    EXPECT_EQ(c.prompt.asked[1].preselected, "/dropped.vx4_bank");
    EXPECT_STREQ(c.prompt.asked[2].kind, "get");
    // The archive does not exist: the manager refuses it before sending anything.
    EXPECT_EQ(c.progress.statuses.back(), "File /banks/other/Kit.vx4_bank does not exist");
    // Still the three frames from before the send.
    EXPECT_EQ(c.port.sent.size(), 3u);
}

// Banks count from 0 to 7 here, so 8 and -1 lie just outside the range.
TEST(EngineBank, AnswersThatStartNoJobChangeNothing) {
    const struct {
        const char* description;
        std::optional<BankChoice> answer;
    } cases[] = {
        {"cancelled", std::nullopt},
        {"bank 8 does not exist", BankChoice{"/elsewhere/a.vx4_bank", 8}},
        {"negative bank", BankChoice{"/elsewhere/a.vx4_bank", -1}},
        {"no file", BankChoice{"", 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        // A new engine for each row, so frames and statuses start from the same point.
        ConnectedEngine connected;
        connected.prompt.answer = c.answer;
        EXPECT_FALSE(connected.engine.GetBank());
        EXPECT_FALSE(connected.engine.SendBank(""));
        EXPECT_FALSE(connected.engine.GetManager()->IsRunning());
        EXPECT_EQ(connected.port.sent.size(), 2u) << "nothing sent after the handshake";
        // The last status is still the one from the handshake, so these answers put no error text
        // on display.
        EXPECT_EQ(connected.progress.LastStatus(), kReady);
    }
}

TEST(EngineBank, NoPromptWithoutABankManager) {
    CRecordingPort port;
    CFakeProgress progress;
    CFakePrompt prompt;
    CEngine engine(&progress, &port, &prompt);
    // The handshake is still open, so there is no manager yet.
    EXPECT_FALSE(engine.GetBank()) << "during the handshake";
    port.Deliver(CtrlTest::RpyVersionSpec(0, 1, 2));
    port.Deliver(CtrlTest::RpyProtocol({{7, 0}, {8, 2}}));
    ASSERT_EQ(progress.LastStatus(), kTooOld);
    EXPECT_FALSE(engine.GetBank());
    EXPECT_FALSE(engine.SendBank("/dropped.vx4_bank"));
    // The missing manager is noticed before the prompt, so the user is not asked for a choice that
    // could not be used.
    EXPECT_TRUE(prompt.asked.empty());
}

} // namespace
