// The bank commands of the real main window against the drum emulator on the
// running MIDI service (JACK in CI): Get Bank and Send Bank through the bank
// dialogs and the file dialogs, a dropped archive, Cancel, a silent drum, a
// refused send and broken archives, and what the window remembers.
#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/confbase.h>
#include <wx/dnd.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/radiobox.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "app/app.h"
#include "app/quit_on_signal.h"
#include "app/restore_offers.h"
#include "dialogs/bank_view.h"
#include "dialogs/dialog_bank.h"
#include "dialogs/dialog_drum_bank.h"
#include "dialogs/dialog_drum_read.h"
#include "dialogs/dialog_history.h"
#include "dialogs/dialog_send_preview.h"
#include "emulator/program_memory.h"
#include "engine/engine.h"
#include "file/drum_lock.h"
#include "manager/bank_slots.h"
#include "manager/manager.h"
#include "manager/send_preview.h"
#include "queue/folder_zip.h"
#include "tests/dialogs/bank_dialog_support.h"
#include "tests/e2e/window_e2e.h"
#include "tests/support/bank_files.h"
#include "tests/support/modal_dialog.h"
#include "tests/support/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using DialogsTest::CAnswerFileDialog;
using DialogsTest::Click;
using DialogsTest::CWhenModal;
using DialogsTest::FileDialogSeen;

const char* const kReady = "Ready to roll";
const char* const kGetButton = "ID_TOOL_BANK_UPLOAD";
const char* const kGetMenu = "ID_MENUITEM_BANK_UPLOAD";
const char* const kSendButton = "ID_TOOL_BANK_DOWNLOAD";
const char* const kSendMenu = "ID_MENUITEM_BANK_DOWNLOAD";
// The protocol byte of a program dump frame as the emulator logs it.
const char* const kProgDumpHead = "F0 33 7F 7F 08 ";

const char* const kCompareDrum = "Compare With Drum Bank";

// A message box the job is expected to show, answered with OK.
struct Box {
    wxString caption;
    wxString text;
};

// What a bank dialog showed when it opened, and what its file dialog showed.
struct Shown {
    bool appeared = false;
    int bank = -1;
    wxString fileText;
    bool sendEnabled = false;
    FileDialogSeen fileDialog;
};

class BankWindowE2E : public E2E::WindowE2E {
protected:
    void SetUp() override {
        WindowE2E::SetUp();
        wxString config;
        ASSERT_TRUE(wxGetEnv("XDG_CONFIG_HOME", &config));
        // Settings of an earlier test go; the store writes into the folder on exit.
        wxFileName::Rmdir(config, wxPATH_RMDIR_RECURSIVE);
        wxFileName::Mkdir(config, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        app->Harl::CApplication::OnInit();
        // Only the tests of the preview before a Send see it.
        wxConfigBase::Get()->Write(CSendPreviewPrompt::kShowKey, false);
    }
    void TearDown() override {
        WindowE2E::TearDown();
        app->OnExit();
    }

    // A drum with `args`, the window on its ports, the handshake done.
    void Connect(const std::vector<std::string>& args) {
        ASSERT_NO_FATAL_FAILURE(StartDrum(args));
        StoreEmulatorPorts();
        StartWindow();
        ASSERT_TRUE(WaitForStatus(kReady)) << Status();
    }

    wxString MakeFolder(const char* name) {
        const fs::path path = scratch.Path() / name;
        fs::create_directories(path);
        return path.string();
    }

    // Get Bank as the user does it: `trigger` opens the dialog, the user picks
    // bank index `bank`, presses "Save To File..." and saves as `path` (empty:
    // cancels the save dialog).
    Shown GetBank(const std::function<void()>& trigger, int bank, const wxString& path) {
        Shown shown;
        CWhenModal<CDialogBankUpload> user([&](CDialogBankUpload& dialog) {
            shown.appeared = true;
            shown.bank = dialog.GetBankList()->GetSelection();
            dialog.GetBankList()->SetSelection(bank);
            wxTEST_DIALOG(Click(dialog, "ID_BUTTON_UPLOAD"),
                          CAnswerFileDialog(shown.fileDialog, path));
        });
        trigger();
        return shown;
    }

    // Send Bank as the user does it: `trigger` opens the dialog, the user picks
    // bank index `bank`, chooses `path` with "Select File..." (empty: keeps the
    // file the dialog opened with) and presses "Send", or Cancel when `send`
    // is false. `box`: the message box that answers at once.
    Shown SendBank(const std::function<void()>& trigger, int bank, const wxString& path,
                   bool send = true, const Box* box = nullptr) {
        Shown shown;
        std::unique_ptr<BevraTest::CTestModalHook> boxHook;
        std::unique_ptr<AppTest::ExpectMessageBox> expected;
        CWhenModal<CDialogBankDownload> user([&](CDialogBankDownload& dialog) {
            shown.appeared = true;
            shown.bank = dialog.GetBankList()->GetSelection();
            shown.fileText = XRCCTRL(dialog, "ID_STATIC_FILE", wxStaticText)->GetLabel();
            shown.sendEnabled = XRCCTRL(dialog, "ID_BUTTON_DOWNLOAD", wxButton)->IsEnabled();
            dialog.GetBankList()->SetSelection(bank);
            if (!path.empty()) {
                wxTEST_DIALOG(Click(dialog, "ID_BUTTON_SELECT_FILE"),
                              CAnswerFileDialog(shown.fileDialog, path));
            }
            // The box comes only after the file dialog, so its hook starts here.
            if (box != nullptr) {
                boxHook =
                    std::make_unique<BevraTest::CTestModalHook>(__FILE__, __LINE__, "SendBank");
                expected = std::make_unique<AppTest::ExpectMessageBox>(box->caption, box->text,
                                                                       wxICON_ERROR);
                boxHook->AddExpectation(*expected);
            }
            Click(dialog, send ? "ID_BUTTON_DOWNLOAD" : "ID_BUTTON_CANCEL");
        });
        trigger();
        if (boxHook)
            boxHook->CheckUnmetExpectations();
        return shown;
    }

    std::function<void()> Menu(const char* name) {
        return [this, name] { Command(wxEVT_MENU, name); };
    }
    std::function<void()> Button(const char* name) {
        return [this, name] { Command(wxEVT_BUTTON, name); };
    }
    // One file dropped on the window, through its drop target.
    bool Drop(const wxString& path) {
        auto* target = dynamic_cast<wxFileDropTarget*>(frame->GetDropTarget());
        if (target == nullptr)
            return false;
        wxArrayString files;
        files.Add(path);
        return target->OnDropFiles(20, 20, files);
    }

    // Waits for the job's status text while the job's message box is answered.
    void ExpectFailure(const Box& box, std::chrono::milliseconds deadline = 15s) {
        wxTEST_DIALOG(EXPECT_TRUE(WaitForStatus(box.text, deadline)),
                      AppTest::ExpectMessageBox(box.caption, box.text, wxICON_ERROR));
    }

    int Gauge() { return XRCCTRL(*frame, "ID_GAUGE", wxGauge)->GetValue(); }
    // Connects to a drum started with `drumOptions` and sends a file of 40 programs
    // to Bank 6, until a few of them are written.
    void StartSendOfForty(const std::vector<std::string>& drumOptions) {
        ASSERT_NO_FATAL_FAILURE(Connect(drumOptions));
        const fs::path archive = scratch.Path() / "Kit.vx4_bank";
        std::vector<int32_t> slots(40);
        for (int32_t slot = 0; slot < 40; ++slot)
            slots[slot] = slot;
        BankTest::MakeBank(scratch.Path(), archive, slots);
        ASSERT_TRUE(SendBank(Button(kSendButton), 5, archive.string()).appeared);
        // 53 steps keep a copy of bank 6 first (status, 50 fetches, the copy,
        // status); the sending has begun when a few of the 93 steps lie beyond them.
        ASSERT_TRUE(BevraTest::WaitFor(
            "three programs sent", [&] { return Gauge() >= 62; }, 60s));
    }
    bool JobRunning() {
        CEngine* engine = frame->GetEngine();
        return engine && engine->GetManager() && engine->GetManager()->IsRunning();
    }
    // The window when no job runs, and while one runs.
    void ExpectIdle() {
        EXPECT_TRUE(BankCommandsEnabled());
        EXPECT_TRUE(MidiCommandsEnabled());
        EXPECT_FALSE(CancelEnabled());
    }
    void ExpectOnlyCancel() {
        EXPECT_TRUE(BankCommandsDisabled());
        EXPECT_TRUE(MidiCommandsDisabled());
        EXPECT_TRUE(CancelEnabled());
    }
    // The slots named by the program dump frames of `type` ("07" a query, "08" a
    // program) for bank location `location` ("45" is Bank 6) among `frames` as
    // the drum's log has them, in order; a frame sent again at once (a resend,
    // which a busy machine may cause) counts once.
    static std::vector<int> SlotsIn(const std::vector<std::string>& frames, const char* type,
                                    const char* location) {
        const std::string head = std::string(kProgDumpHead) + "03 " + type + " " + location + " ";
        std::vector<int> slots;
        std::string last;
        for (const std::string& frame : frames) {
            if (frame.rfind(head, 0) != 0 || frame == last)
                continue;
            last = frame;
            slots.push_back(std::stoi(frame.substr(head.size(), 2), nullptr, 16));
        }
        return slots;
    }
    static std::vector<int> AllSlots() {
        std::vector<int> slots(Emulator::kBankSlots);
        for (int slot = 0; slot < Emulator::kBankSlots; ++slot)
            slots[slot] = slot;
        return slots;
    }
    size_t ProgramFramesReceived() {
        size_t count = 0;
        for (const std::string& received : emulator.Frames("recv "))
            count += received.rfind(kProgDumpHead, 0) == 0;
        return count;
    }

    // The slots of `memory`'s bank index `bank` as the archive's entry names.
    static std::vector<std::string> EntryNamesOf(const Emulator::CProgramMemory& memory, int bank) {
        std::vector<std::string> names;
        for (int slot = 0; slot < Emulator::kBankSlots; ++slot) {
            if (memory.Get(bank, slot).present) {
                char name[32];
                std::snprintf(name, sizeof name, "Program %03d.vx4p", slot);
                names.push_back(name);
            }
        }
        return names;
    }

    // The bank file `path` in a bank window through File > Open Bank File...
    CBankView* OpenInBankWindow(const wxString& path) {
        FileDialogSeen seen;
        const size_t windows = wxTopLevelWindows.size();
        wxTEST_DIALOG(Menu("ID_MENUITEM_BANK_OPEN")(), CAnswerFileDialog(seen, path));
        if (wxTopLevelWindows.size() != windows + 1)
            return nullptr;
        return dynamic_cast<CBankView*>(wxTopLevelWindows.GetLast()->GetData());
    }
    // A File menu command of a bank window, as the menu sends it.
    static void ViewCommand(CBankView& view, const char* label) {
        const int id = view.GetMenuBar()->FindMenuItem("File", label);
        ASSERT_NE(id, wxNOT_FOUND) << label;
        wxCommandEvent event(wxEVT_MENU, id);
        view.ProcessWindowEvent(event);
    }
    // The bank prompt of Compare With Drum Bank..., answered with bank index `bank`.
    static BevraTest::CAnswerDialog<CDialogDrumBank> ChooseDrumBank(int bank) {
        return BevraTest::CAnswerDialog<CDialogDrumBank>([bank](CDialogDrumBank& ask) {
            EXPECT_EQ(ask.GetBanks()->GetCount(), 8u);
            ask.GetBanks()->SetSelection(bank);
            return wxID_OK;
        });
    }
    // The settings hold `offers` and no other restore on offer.
    static void StoreOffers(const std::vector<RestoreOffer>& offers) {
        wxConfigBase::Get()->DeleteGroup(CRestoreOffers::kGroup);
        CRestoreOffers stored(wxConfigBase::Get());
        for (const RestoreOffer& offer : offers)
            stored.Keep(offer);
    }
    // This drum's offer for bank index `bank`, to restore history entry `entry`.
    RestoreOffer OfferHere(int32_t bank, long entry) {
        RestoreOffer offer;
        offer.input = wxString::FromUTF8(emulator.GetInputDevice().c_str());
        offer.output = wxString::FromUTF8(emulator.GetOutputDevice().c_str());
        offer.bank = bank;
        offer.entry = entry;
        return offer;
    }
    // Send Bank of `path` into bank index `bank`, and the question about the
    // bank's restore on offer answered with `answer`: what it asked (empty when
    // nothing was asked), and the bank the dialog proposed in `proposed`.
    wxString SendOverOffer(int bank, const wxString& path, int answer, int& proposed) {
        wxString asked;
        std::unique_ptr<BevraTest::CTestModalHook> hook;
        std::unique_ptr<BevraTest::CAnswerDialog<wxMessageDialog>> question;
        CWhenModal<CDialogBankDownload> user([&](CDialogBankDownload& dialog) {
            proposed = dialog.GetBankList()->GetSelection();
            dialog.GetBankList()->SetSelection(bank);
            dialog.SetFile(path);
            // The question comes once the dialog has ended.
            hook = std::make_unique<BevraTest::CTestModalHook>(__FILE__, __LINE__, "SendOverOffer");
            question = std::make_unique<BevraTest::CAnswerDialog<wxMessageDialog>>(
                [&](wxMessageDialog& box) {
                    EXPECT_EQ(box.GetCaption(), "Send Bank");
                    asked = box.GetMessage();
                    return answer;
                });
            hook->AddExpectation(*question);
            Click(dialog, "ID_BUTTON_DOWNLOAD");
        });
        Button(kSendButton)();
        if (hook)
            hook->CheckUnmetExpectations();
        return asked;
    }

    // The bank history holds nothing.
    void ExpectNoHistory() {
        std::vector<File::HistoryEntry> entries;
        frame->GetHistory().List(entries);
        EXPECT_TRUE(entries.empty()) << entries.size() << " history entries";
    }
    // The drum's memory as it was seeded with 7: nothing was written.
    void ExpectDrumUnchanged(const fs::path& saved) {
        ASSERT_EQ(emulator.Stop(), 0) << emulator.ReadLog();
        Emulator::CProgramMemory seeded;
        seeded.Seed(7);
        Emulator::CProgramMemory after;
        ASSERT_EQ(after.Load(saved.string()), "");
        for (int bank = 0; bank < Emulator::kBankCount; ++bank) {
            for (int slot = 0; slot < Emulator::kBankSlots; ++slot) {
                SCOPED_TRACE(testing::Message() << "bank " << bank + 1 << " slot " << slot);
                EXPECT_TRUE(after.Get(bank, slot) == seeded.Get(bank, slot));
            }
        }
    }

    // A bank history of this test only, in its scratch folder: the window opens
    // it when it is made. Put back as it was when the test ends, however it ends.
    void OwnHistory() { dataHome.emplace("XDG_DATA_HOME", (scratch.Path() / "data").string()); }

    AppTest::ScopedApp<CApp> app;
    BevraTest::CScratchFolder scratch{"bevra_bank_window_e2e"};
    std::optional<BevraTest::CScopedEnv> dataHome;
};

// Watches the progress dialog of a drum read: what it showed, whether every other
// window was disabled, and a click on its Cancel once its gauge has reached
// `cancelAt` percent (never when negative).
class CDrumReadWatch : public wxTimer {
public:
    explicit CDrumReadWatch(int cancelAt_ = -1) : cancelAt(cancelAt_) { Start(20); }

    void Notify() override {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<CDialogDrumRead*>(window);
            if (dialog == nullptr || !dialog->IsShown())
                continue;
            if (!seen)
                text = wxDynamicCast(dialog->FindWindowByName("ID_STATIC_DRUM_READ"), wxStaticText)
                           ->GetLabel();
            seen = true;
            for (wxWindow* other : wxTopLevelWindows) {
                if (other != dialog && other->IsShown())
                    othersDisabled = othersDisabled && !other->IsEnabled();
            }
            highest = std::max(highest, dialog->GetGauge()->GetValue());
            if (cancelAt >= 0 && !pressed && dialog->GetGauge()->GetValue() >= cancelAt) {
                pressed = true;
                wxWindow* cancel = dialog->FindWindow(wxID_CANCEL);
                wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
                click.SetEventObject(cancel);
                cancel->ProcessWindowEvent(click);
            }
        }
    }

    bool seen = false;
    bool othersDisabled = true;
    bool pressed = false;
    int highest = 0;
    wxString text;

private:
    int cancelAt;
};

// Lets every dialog show as it would for a user, and raises `signalNumber` as
// the first message box opens.
class CSignalWhenAsked : public wxModalDialogHook {
public:
    explicit CSignalWhenAsked(int signalNumber_) : signalNumber(signalNumber_) { Register(); }
    ~CSignalWhenAsked() override { Unregister(); }
    CSignalWhenAsked(const CSignalWhenAsked&) = delete;
    CSignalWhenAsked& operator=(const CSignalWhenAsked&) = delete;

    std::optional<std::chrono::steady_clock::time_point> raised;
    wxString asked;

protected:
    int Enter(wxDialog* dialog) override {
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        if (box != nullptr && !raised) {
            asked = box->GetMessage();
            raised = std::chrono::steady_clock::now();
            std::raise(signalNumber);
        }
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    int signalNumber;
};

// The work folders of a read go below TMPDIR, set to a folder of the test's own.
class CScopedTempFolder {
public:
    explicit CScopedTempFolder(const fs::path& path_)
        : path((fs::create_directories(path_), path_)), tmpdir("TMPDIR", path_.string()) {}
    bool Empty() const { return fs::is_empty(path); }

private:
    fs::path path;
    BevraTest::CScopedEnv tmpdir;
};

TEST_F(BankWindowE2E, GetBankThreeToAFileThenSendItToBankSixSlotForSlot) {
    const fs::path saved = scratch.Path() / "memory after";
    ASSERT_NO_FATAL_FAILURE(Connect({"--seed", "7", "--save", saved.string()}));
    Emulator::CProgramMemory before;
    before.Seed(7);

    const wxString banks = MakeFolder("banks");
    const wxString archive = banks + "/Bank 3.vx4_bank";
    const Shown get = GetBank(Menu(kGetMenu), 2, archive);
    ASSERT_TRUE(get.appeared);
    EXPECT_EQ(get.fileDialog.filename, "Bank 3");
    ASSERT_TRUE(WaitForStatus("Bank 3 saved to file Bank 3.", 30s)) << Status();
    ExpectIdle();
    std::vector<std::string> entries = BankTest::EntryNames(archive.utf8_string());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, EntryNamesOf(before, 2));

    // The archive holds bank 3 slot for slot.
    const fs::path unpacked = scratch.Path() / "unpacked";
    fs::create_directories(unpacked / "Bank 1");
    Queue::CFolderUnzip unzip(archive, (unpacked / "Bank 1").string());
    ASSERT_EQ(unzip.Run(), Queue::StepResult::kOk);
    Emulator::CProgramMemory fetched;
    ASSERT_EQ(fetched.Load(unpacked.string()), "");
    for (int slot = 0; slot < Emulator::kBankSlots; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_TRUE(fetched.Get(0, slot) == before.Get(2, slot));
    }

    // Before anything is written the preview says what changes, counted from the
    // bank as the drum holds it.
    wxConfigBase::Get()->Write(CSendPreviewPrompt::kShowKey, true);
    CBankSlots file;
    CBankSlots drum;
    for (int slot = 0; slot < Emulator::kBankSlots; ++slot) {
        const auto slotOf = [](const Emulator::Program& program) {
            CBankSlots::Slot taken;
            if (program.present)
                taken = SlotProgram{program.data, program.attribute, 0x42};
            return taken;
        };
        file.Set(slot, slotOf(before.Get(2, slot)));
        drum.Set(slot, slotOf(before.Get(5, slot)));
    }

    // The file just fetched opens in a bank window, slot for slot as the drum held it.
    wxButton* open = frame->GetOpenFetchedButton();
    ASSERT_TRUE(open->IsShown());
    EXPECT_EQ(open->GetLabel(), "Open in Bank Window");
    EXPECT_FALSE(
        open->GetRect().Intersects(frame->FindWindow(XRCID("ID_TOOL_MIDI_TEST"))->GetRect()));
    EXPECT_FALSE(
        open->GetRect().Intersects(frame->FindWindow(XRCID("ID_BUTTON_CANCEL"))->GetRect()));
    EXPECT_TRUE(wxRect(frame->GetClientSize()).Contains(open->GetRect()));
    const size_t windowsBefore = wxTopLevelWindows.size();
    wxCommandEvent press(wxEVT_BUTTON, open->GetId());
    open->ProcessWindowEvent(press);
    ASSERT_EQ(wxTopLevelWindows.size(), windowsBefore + 1);
    CBankView* view = dynamic_cast<CBankView*>(wxTopLevelWindows.GetLast()->GetData());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetDocument().GetPath(), archive);
    const BankComparison same = CompareBankSlots(view->GetDocument().GetSlots(), file);
    EXPECT_EQ(same.Count(SlotState::kSame) + same.Count(SlotState::kEmpty), Emulator::kBankSlots);
    EXPECT_GT(same.Count(SlotState::kSame), 0);
    view->Destroy();
    const SendPreview expectedPreview = PreviewSend(drum, file);
    ASSERT_TRUE(expectedPreview.WritesAnything());
    wxString previewText;
    size_t framesBeforeAnswer = 0;
    const size_t framesBeforeSend = emulator.Frames("recv ").size();
    CWhenModal<CDialogSendPreview> previewUser([&](CDialogSendPreview& dialog) {
        previewText =
            wxDynamicCast(dialog.FindWindowByName("ID_STATIC_PREVIEW"), wxStaticText)->GetLabel();
        framesBeforeAnswer = emulator.Frames("recv ").size();
        dialog.EndModal(wxID_OK);
    });
    const Shown send = SendBank(Button(kSendButton), 5, archive);
    ASSERT_TRUE(send.appeared);
    ASSERT_TRUE(WaitForStatus("File Bank 3 sent to Bank 6.", 30s)) << Status();
    EXPECT_EQ(previewText, SendPreviewText(expectedPreview, 5));
    // A Send has no fetched file to offer.
    EXPECT_FALSE(frame->GetOpenFetchedButton()->IsShown());
    // Until the answer only the reads of the copy went out: each slot of Bank 6
    // once, in order, and no program.
    const std::vector<std::string> all = emulator.Frames("recv ");
    const std::vector<std::string> beforeAnswer(all.begin() + framesBeforeSend,
                                                all.begin() + framesBeforeAnswer);
    EXPECT_EQ(SlotsIn(beforeAnswer, "07", "45"), AllSlots());
    EXPECT_TRUE(SlotsIn(beforeAnswer, "08", "45").empty());
    ExpectIdle();

    // The drum's memory: bank 6 holds bank 3's programs in their slots and
    // keeps its own where bank 3 had none; nothing else changed.
    ASSERT_EQ(emulator.Stop(), 0) << emulator.ReadLog();
    Emulator::CProgramMemory after;
    ASSERT_EQ(after.Load(saved.string()), "");
    Emulator::CProgramMemory expected = before;
    for (int slot = 0; slot < Emulator::kBankSlots; ++slot) {
        if (before.Get(2, slot).present)
            expected.Set(5, slot, before.Get(2, slot));
    }
    for (int bank = 0; bank < Emulator::kBankCount; ++bank) {
        for (int slot = 0; slot < Emulator::kBankSlots; ++slot) {
            SCOPED_TRACE(testing::Message() << "bank " << bank + 1 << " slot " << slot);
            EXPECT_TRUE(after.Get(bank, slot) == expected.Get(bank, slot));
        }
    }
}

TEST_F(BankWindowE2E, ALibraryThatCannotBeOpenedIsSaidOnceAfterTheGetWhichSucceeds) {
    OwnHistory();
    // A folder where the program library's file should be.
    const fs::path library = scratch.Path() / "data" / "bevra-manager" / "library.sqlite";
    fs::create_directories(library);
    ASSERT_NO_FATAL_FAILURE(Connect({"--seed", "7"}));
    const wxString archive = MakeFolder("banks") + "/Bank 3.vx4_bank";
    const wxString saved = "Bank 3 saved to file Bank 3.";
    const wxString warning = " Warning: the program library was not updated: ";

    ASSERT_TRUE(GetBank(Menu(kGetMenu), 2, archive).appeared);
    ASSERT_TRUE(BevraTest::WaitFor(
        "the warning after the job's status", [&] { return Status().StartsWith(saved + warning); },
        30s))
        << Status();
    EXPECT_NE(Status().Find(wxString(library.string())), wxNOT_FOUND) << Status();
    EXPECT_TRUE(wxFileExists(archive));
    ExpectIdle();
    wxString screenshot;
    if (wxGetEnv("BEVRA_SCREENSHOT_LIBRARY_WARNING", &screenshot)) {
        EXPECT_EQ(wxExecute("import -window \"Bevra Manager\" -frame \"" + screenshot + "\"",
                            wxEXEC_SYNC | wxEXEC_NODISABLE),
                  0);
    }

    // Said once: the next Get ends with its own status alone.
    ASSERT_TRUE(GetBank(Menu(kGetMenu), 2, archive).appeared);
    ASSERT_TRUE(WaitForStatus(saved, 30s)) << Status();
    BevraTest::RunEventsFor(300ms);
    EXPECT_EQ(Status(), saved);
}

TEST_F(BankWindowE2E, DuringATransferOnlyCancelIsEnabledAndTheWindowStaysResponsive) {
    ASSERT_NO_FATAL_FAILURE(Connect({"--din"}));
    const wxString archive = MakeFolder("banks") + "/Bank 1.vx4_bank";
    ASSERT_TRUE(GetBank(Button(kGetButton), 0, archive).appeared);
    ASSERT_TRUE(JobRunning());
    ExpectOnlyCancel();

    // The gauge moves while the window keeps handling events.
    std::set<int> values;
    ASSERT_TRUE(BevraTest::WaitFor(
        "the gauge at 30",
        [&] {
            values.insert(Gauge());
            return Gauge() >= 30;
        },
        20s));
    bool handled = false;
    wxTheApp->CallAfter([&] { handled = true; });
    ASSERT_TRUE(BevraTest::WaitFor("the posted call", [&] { return handled; }));
    EXPECT_TRUE(JobRunning()) << "a posted event waits for no job";
    ExpectOnlyCancel();

    // A file dropped now is accepted and ignored: no dialog opens.
    bool dialogOpened = false;
    {
        CWhenModal<wxDialog> any([&](wxDialog& dialog) {
            dialogOpened = true;
            dialog.EndModal(wxID_CANCEL);
        });
        EXPECT_TRUE(Drop(archive));
        BevraTest::RunEventsFor(300ms);
    }
    EXPECT_FALSE(dialogOpened);

    wxString screenshot;
    if (wxGetEnv("BEVRA_SCREENSHOT_TRANSFER", &screenshot)) {
        ASSERT_TRUE(BevraTest::WaitFor(
            "the gauge at 45", [&] { return Gauge() >= 45; }, 20s));
        // NODISABLE: the job goes on while the picture is taken.
        EXPECT_EQ(wxExecute("import -window \"Bevra Manager\" -frame \"" + screenshot + "\"",
                            wxEXEC_SYNC | wxEXEC_NODISABLE),
                  0);
    }

    ASSERT_TRUE(BevraTest::WaitFor(
        "the end of the job",
        [&] {
            values.insert(Gauge());
            return !JobRunning();
        },
        30s));
    EXPECT_EQ(Status(), "Bank 1 saved to file Bank 1.");
    EXPECT_GE(values.size(), 10u) << "progress reported along the way";
    EXPECT_EQ(Gauge(), 0) << "emptied when the job ends";
    ExpectIdle();
    EXPECT_TRUE(wxFileExists(archive));
}

TEST_F(BankWindowE2E, CancelDuringGetBankLeavesNoArchiveAndNoWorkFolder) {
    ASSERT_NO_FATAL_FAILURE(Connect({"--din"}));
    const wxString archive = MakeFolder("banks") + "/Bank 2.vx4_bank";
    ASSERT_TRUE(GetBank(Menu(kGetMenu), 1, archive).appeared);
    const wxString workFolder = frame->GetEngine()->GetManager()->GetWorkFolder();
    ASSERT_TRUE(wxDirExists(workFolder));
    ASSERT_TRUE(BevraTest::WaitFor(
        "the gauge at 10", [&] { return Gauge() >= 10; }, 20s));

    Command(wxEVT_BUTTON, "ID_BUTTON_CANCEL");
    ASSERT_TRUE(WaitForStatus("Get Bank cancelled", 10s)) << Status();
    ExpectIdle();
    EXPECT_FALSE(wxFileExists(archive));
    EXPECT_FALSE(wxDirExists(workFolder));
    EXPECT_LT(ProgramFramesReceived(), 50u);
    // No request goes out after the job ended.
    const size_t sent = ProgramFramesReceived();
    BevraTest::RunEventsFor(500ms);
    EXPECT_EQ(ProgramFramesReceived(), sent);
}

TEST_F(BankWindowE2E, DrumUnpluggedDuringGetBankFailsWithItsOwnTextThenWorksWhenBack) {
    ASSERT_NO_FATAL_FAILURE(Connect({"--din"}));
    const wxString archive = MakeFolder("banks") + "/Bank 2.vx4_bank";
    ASSERT_TRUE(GetBank(Menu(kGetMenu), 1, archive).appeared);
    const wxString workFolder = frame->GetEngine()->GetManager()->GetWorkFolder();
    ASSERT_TRUE(wxDirExists(workFolder));
    ASSERT_TRUE(BevraTest::WaitFor(
        "the gauge at 10", [&] { return Gauge() >= 10; }, 20s));

    emulator.Stop();
    const wxString gone = "MIDI in " + wxString::FromUTF8(emulator.GetInputDevice()) + " went away";
    // Its own text, not the time-out of the request under way.
    wxTEST_DIALOG(EXPECT_TRUE(WaitForStatus("Get Bank failed: " + gone, 10s)) << Status(),
                  AppTest::ExpectMessageBox("Get Bank", "Get Bank failed: " + gone, wxICON_ERROR));
    EXPECT_FALSE(wxDirExists(workFolder));
    EXPECT_FALSE(wxFileExists(archive));
    EXPECT_EQ(Indicator(), "Disconnected");
    EXPECT_TRUE(BankCommandsDisabled());
    EXPECT_TRUE(MidiCommandsEnabled());

    // Plugged in again: connected by itself, and a Get Bank works.
    ASSERT_TRUE(emulator.Restart({}));
    ASSERT_TRUE(WaitForStatus(kReady, 15s)) << Status();
    EXPECT_EQ(Indicator(), "Connected");
    ASSERT_TRUE(GetBank(Button(kGetButton), 1, archive).appeared);
    ASSERT_TRUE(WaitForStatus("Bank 2 saved to file Bank 2.", 30s)) << Status();
    ExpectIdle();
}

TEST_F(BankWindowE2E, DrumSilentAfterTenProgramsFailsWithMessageAndStatus) {
    ASSERT_NO_FATAL_FAILURE(Connect({"--silent-after", "10"}));
    const wxString archive = MakeFolder("banks") + "/Bank 1.vx4_bank";
    ASSERT_TRUE(GetBank(Button(kGetButton), 0, archive).appeared);
    ExpectFailure({"Get Bank", "Get Bank failed: No reply from drum"}, 20s);
    ExpectIdle();
    // Ten answered; the eleventh was sent again until the 5 s were over.
    EXPECT_GT(ProgramFramesReceived(), 11u);
    EXPECT_FALSE(wxFileExists(archive));
}

TEST_F(BankWindowE2E, ASendCutShortOffersTheBankAsItWasWhichTheHistoryKeeps) {
    OwnHistory();
    // Silent after the 50 requests of the copy and 3 programs of the send.
    ASSERT_NO_FATAL_FAILURE(Connect({"--silent-after", "53"}));
    const fs::path archive = scratch.Path() / "Kit.vx4_bank";
    BankTest::MakeBank(scratch.Path(), archive, {0, 1, 2, 3, 4, 5});
    ASSERT_TRUE(SendBank(Menu(kSendMenu), 5, archive.string()).appeared);

    wxString offered;
    wxString message;
    const wxString failed = "Send Bank failed: No reply from drum. ";
    wxTEST_DIALOG(EXPECT_TRUE(BevraTest::WaitFor(
                      "the send to fail", [&] { return Status().StartsWith(failed); }, 30s))
                      << Status(),
                  BevraTest::CAnswerDialog<wxMessageDialog>([&](wxMessageDialog& box) {
                      offered = box.GetYesLabel();
                      message = box.GetMessage();
                      return wxID_NO; // "Close"
                  }));
    EXPECT_EQ(offered, "Restore Bank 6 as it was");
    // How many programs went in depends on the requests a busy machine sent twice.
    EXPECT_TRUE(message.StartsWith(failed)) << message;
    EXPECT_TRUE(message.EndsWith(" unchanged.")) << message;
    ExpectIdle();

    // File > Bank History... lists the copy, ready to restore.
    std::vector<File::HistoryEntry> listed;
    bool restoreEnabled = false;
    CWhenModal<CDialogBankHistory> user([&](CDialogBankHistory& shown) {
        listed = shown.GetEntries();
        restoreEnabled = XRCCTRL(shown, "ID_BUTTON_RESTORE", wxButton)->IsEnabled();
        Click(shown, "ID_BUTTON_CANCEL");
    });
    Menu("ID_MENUITEM_BANK_HISTORY")();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].kind, File::HistoryKind::kBeforeSend);
    EXPECT_EQ(listed[0].bank, 5);
    EXPECT_EQ(listed[0].source, wxString(archive.string()));
    EXPECT_TRUE(restoreEnabled);
}

TEST_F(BankWindowE2E, BankHistoryRestoreBringsASentBankBack) {
    OwnHistory();
    const fs::path saved = scratch.Path() / "memory after";
    ASSERT_NO_FATAL_FAILURE(Connect({"--save", saved.string()}));
    // New programs for three slots of bank 6 that hold one (seed 1, the default).
    Emulator::CProgramMemory before;
    before.Seed(1);
    std::vector<int32_t> slots;
    for (int slot = 0; slot < Emulator::kBankSlots && slots.size() < 3; ++slot)
        if (before.Get(5, slot).present && !before.Get(5, slot).data.empty())
            slots.push_back(slot);
    const fs::path archive = scratch.Path() / "Kit.vx4_bank";
    BankTest::MakeBank(scratch.Path(), archive, slots);
    ASSERT_TRUE(SendBank(Menu(kSendMenu), 5, archive.string()).appeared);
    ASSERT_TRUE(WaitForStatus("File Kit sent to Bank 6.", 30s)) << Status();

    CWhenModal<CDialogBankHistory> user([&](CDialogBankHistory& shown) {
        EXPECT_EQ(shown.GetEntries().size(), 1u);
        Click(shown, "ID_BUTTON_RESTORE");
    });
    Menu("ID_MENUITEM_BANK_HISTORY")();
    // The result is longer than the status line: a box shows it whole.
    wxString shownWhole;
    wxTEST_DIALOG(EXPECT_TRUE(BevraTest::WaitFor(
                      "the restore's result in a box", [&] { return !shownWhole.empty(); }, 30s))
                      << Status(),
                  BevraTest::CAnswerDialog<wxMessageDialog>([&](wxMessageDialog& box) {
                      EXPECT_EQ(box.GetCaption(), "Restore Bank");
                      shownWhole = box.GetMessage();
                      return wxID_OK;
                  }));
    EXPECT_TRUE(Status().StartsWith("Bank 6 restored as it was at ")) << Status();
    EXPECT_EQ(shownWhole, Status());
    ExpectIdle();

    ASSERT_EQ(emulator.Stop(), 0) << emulator.ReadLog();
    Emulator::CProgramMemory after;
    ASSERT_EQ(after.Load(saved.string()), "");
    for (int bank = 0; bank < Emulator::kBankCount; ++bank) {
        for (int slot = 0; slot < Emulator::kBankSlots; ++slot) {
            SCOPED_TRACE(testing::Message() << "bank " << bank + 1 << " slot " << slot);
            EXPECT_TRUE(after.Get(bank, slot) == before.Get(bank, slot));
        }
    }
}

TEST_F(BankWindowE2E, RefusedSendFailsWithTheDrumsReasonAndStoresNothing) {
    const fs::path saved = scratch.Path() / "memory after";
    ASSERT_NO_FATAL_FAILURE(Connect({"--result", "6=2", "--save", saved.string()}));
    const fs::path archive = scratch.Path() / "Kit.vx4_bank";
    BankTest::MakeBank(scratch.Path(), archive, {0, 4, 9});
    ASSERT_TRUE(SendBank(Menu(kSendMenu), 5, archive.string()).appeared);
    ExpectFailure({"Send Bank", "Send Bank failed: Memory is protected. None of the 3 programs "
                                "was written; Bank 6 is unchanged."});
    ExpectIdle();
    // The 50 requests of the copy of bank 6, then the first refusal ends the job
    // (a frame lost on the way is sent again).
    std::set<std::string> programFrames;
    for (const std::string& received : emulator.Frames("recv "))
        if (received.rfind(kProgDumpHead, 0) == 0)
            programFrames.insert(received);
    EXPECT_EQ(programFrames.size(), 51u);

    ASSERT_EQ(emulator.Stop(), 0);
    Emulator::CProgramMemory before;
    before.Seed(1);
    Emulator::CProgramMemory after;
    ASSERT_EQ(after.Load(saved.string()), "");
    for (int slot = 0; slot < Emulator::kBankSlots; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_TRUE(after.Get(5, slot) == before.Get(5, slot));
    }
}

// Closing the window during a Send asks first and says how far the Send got.
TEST_F(BankWindowE2E, ClosingTheWindowDuringASendAsksFirst) {
    ASSERT_NO_FATAL_FAILURE(StartSendOfForty({"--din"}));
    wxString asked;
    const auto answer = [&](int reply) {
        return BevraTest::CAnswerDialog<wxMessageDialog>([&asked, reply](wxMessageDialog& box) {
            asked = box.GetMessage();
            return reply;
        });
    };
    wxTEST_DIALOG(frame->Close(), answer(wxID_NO));
    EXPECT_TRUE(asked.StartsWith("Send Bank is still running. If you close now, it stops here: "))
        << asked;
    EXPECT_TRUE(asked.Contains(" of 40 programs were written to Bank 6 (slots 1")) << asked;
    EXPECT_TRUE(asked.EndsWith("the other slots of Bank 6 are unchanged.\n\nClose anyway?"))
        << asked;
    BevraTest::RunEventsFor(100ms);
    ASSERT_TRUE(frame) << "kept on No";
    EXPECT_TRUE(JobRunning());
    wxTEST_DIALOG(frame->Close(), answer(wxID_YES));
    EXPECT_TRUE(BevraTest::WaitFor("the window to be destroyed", [this] { return !frame; }));
}

TEST_F(BankWindowE2E, TheCloseQuestionPausesTheJobAndNoResumesIt) {
    ASSERT_NO_FATAL_FAILURE(StartSendOfForty({}));
    wxString caption;
    wxString asked;
    wxString holdsAtTheAnswer;
    bool paused = false;
    wxTEST_DIALOG(frame->Close(),
                  BevraTest::CAnswerDialog<wxMessageDialog>([&](wxMessageDialog& box) {
                      caption = box.GetCaption();
                      asked = box.GetMessage();
                      const CBankJob* job = frame->GetEngine()->GetManager()->GetJob();
                      // The program under way is answered; no next one goes out.
                      paused = BevraTest::WaitFor(
                          "the job to pause", [&] { return job->stalled; }, 30s);
                      holdsAtTheAnswer = job->DescribeDrum();
                      return wxID_NO;
                  }));
    EXPECT_TRUE(paused);
    EXPECT_EQ(caption, "Send Bank");
    EXPECT_TRUE(asked.EndsWith(holdsAtTheAnswer + "\n\nClose anyway?"))
        << "still true when answered: " << asked << " / " << holdsAtTheAnswer;
    // No: the job goes on to its end.
    ASSERT_TRUE(WaitForStatus("File Kit sent to Bank 6.", 60s)) << Status();
    ExpectIdle();
}

// A signal while the close question is on screen (the toolkit's own message
// box, not a test's answer) ends it, and the window closes as on Yes: the job
// stops after the program under way and leaves its restore on offer.
TEST_F(BankWindowE2E, ASignalEndsTheOpenCloseQuestionAndClosesAsYesWould) {
    OwnHistory();
    ASSERT_NO_FATAL_FAILURE(StartSendOfForty({}));
    const CQuitOnSignal quit(*wxTheApp);
    CSignalWhenAsked signal(SIGTERM);
    // Returns once the question has ended.
    frame->Close();
    ASSERT_TRUE(signal.raised.has_value()) << "no question was asked";
    EXPECT_TRUE(signal.asked.EndsWith("Close anyway?")) << signal.asked;
    EXPECT_TRUE(BevraTest::WaitFor(
        "the window to close", [this] { return !frame; }, 2s));
    EXPECT_LT(std::chrono::steady_clock::now() - *signal.raised, 2s);
    EXPECT_TRUE(wxTopLevelWindows.empty()) << "a window would keep the program running";
    const std::vector<RestoreOffer> kept = CRestoreOffers(wxConfigBase::Get()).GetAll();
    ASSERT_EQ(kept.size(), 1u) << "the offer of the stopped Send";
    EXPECT_EQ(kept[0].bank, 5);
}

TEST_F(BankWindowE2E, ARestoreOfferRunsOnlyOnAPressOnItsDrumAndOutlivesARestart) {
    OwnHistory();
    // Silent after the 50 requests of the copy and 3 programs of the send.
    ASSERT_NO_FATAL_FAILURE(Connect({"--silent-after", "53"}));
    const fs::path archive = scratch.Path() / "Kit.vx4_bank";
    BankTest::MakeBank(scratch.Path(), archive, {0, 1, 2, 3, 4, 5});
    ASSERT_TRUE(SendBank(Menu(kSendMenu), 5, archive.string()).appeared);
    wxTEST_DIALOG(
        EXPECT_TRUE(BevraTest::WaitFor(
            "the send to fail", [&] { return Status().StartsWith("Send Bank failed: "); }, 30s))
            << Status(),
        BevraTest::CAnswerDialog<wxMessageDialog>([&](wxMessageDialog&) {
            return wxID_NO; // "Close"
        }));
    const wxString notice = "Bank 6 is partly overwritten";
    EXPECT_EQ(frame->GetNoticeText(), notice);
    ASSERT_EQ(frame->GetRestoreOffers().GetAll().size(), 1u);
    const RestoreOffer offered = frame->GetRestoreOffers().GetAll()[0];
    EXPECT_EQ(offered.bank, 5);
    EXPECT_EQ(offered.output, wxString::FromUTF8(emulator.GetOutputDevice().c_str()));

    // A reconnect does not run it; the notice stays.
    Command(wxEVT_MENU, "ID_MENUITEM_MIDI_TEST");
    ASSERT_TRUE(BevraTest::WaitFor(
        "the handshake's end",
        [&] {
            return Status() == kReady || Status() == "No reply from drum. Please check MIDI setup.";
        },
        30s))
        << Status();
    BevraTest::RunEventsFor(200ms);
    EXPECT_FALSE(Status().StartsWith("Bank 6 restored")) << Status();
    EXPECT_EQ(frame->GetNoticeText(), notice);

    // A restart shows it again, from the settings; on another drum it cannot run.
    RestoreOffer elsewhere = offered;
    elsewhere.output = "Another Drum";
    frame->Destroy();
    ASSERT_TRUE(BevraTest::WaitFor("the window to go", [this] { return !frame; }));
    StoreOffers({elsewhere});
    emulator.Stop();
    ASSERT_NO_FATAL_FAILURE(Connect({}));
    EXPECT_EQ(frame->GetNoticeText(), notice);
    EXPECT_FALSE(frame->CanRestore(elsewhere)) << "not this drum's";
    frame->RestoreOnPress(5);
    BevraTest::RunEventsFor(200ms);
    EXPECT_EQ(Status(), kReady);

    // Its own drum, and a press: restored, and its notice goes; another drum's stays.
    frame->Destroy();
    ASSERT_TRUE(BevraTest::WaitFor("the window to go", [this] { return !frame; }));
    RestoreOffer here = offered;
    here.input = wxString::FromUTF8(emulator.GetInputDevice().c_str());
    here.output = wxString::FromUTF8(emulator.GetOutputDevice().c_str());
    StoreOffers({elsewhere, here});
    StartWindow();
    ASSERT_TRUE(WaitForStatus(kReady)) << Status();
    EXPECT_TRUE(frame->CanRestore(here));
    frame->RestoreOnPress(5);
    // A result longer than the status line is shown whole in a box as well.
    wxTEST_DIALOG(
        {
            ASSERT_TRUE(BevraTest::WaitFor(
                "the restore to end",
                [&] { return Status().StartsWith("Bank 6 restored as it was at "); }, 60s))
                << Status();
            BevraTest::RunEventsFor(200ms);
        },
        BevraTest::CAnswerDialog<wxMessageDialog>([](wxMessageDialog&) {
            return wxID_OK;
        }).Optional());
    EXPECT_EQ(frame->GetNoticeText(), notice);
    EXPECT_EQ(CRestoreOffers(wxConfigBase::Get()).GetAll(), std::vector<RestoreOffer>{elsewhere});
}

TEST_F(BankWindowE2E, ASendIntoABankWithAnOfferAsksFirstAndOnceCompleteRetiresTheOffer) {
    OwnHistory();
    ASSERT_NO_FATAL_FAILURE(StartDrum({}));
    // Bank 6 as a Send cut short left it: its copy in the history, its offer stored.
    File::CBankHistory history(File::DefaultHistoryFolder(), File::HistoryLimits{});
    history.SetClock([] { return wxDateTime(18, wxDateTime::Dec, 2026, 1, 42, 51); });
    const fs::path copy = scratch.Path() / "copy.vx4_bank";
    BankTest::MakeBank(scratch.Path(), copy, {0, 1, 2});
    File::HistoryEntry kept;
    ASSERT_EQ(history.Add(copy.string(), 5, File::HistoryKind::kBeforeSend, "Kit", &kept),
              File::HistoryResult::kOk);
    StoreOffers({OfferHere(5, kept.id)});
    StoreEmulatorPorts();
    StartWindow();
    ASSERT_TRUE(WaitForStatus(kReady)) << Status();
    EXPECT_EQ(frame->GetNoticeText(), "Bank 6 is partly overwritten");

    const fs::path archive = scratch.Path() / "Live.vx4_bank";
    BankTest::MakeBank(scratch.Path(), archive, {0, 4, 9});
    int proposed = -1;
    const wxString asked = SendOverOffer(5, archive.string(), wxID_NO, proposed);
    EXPECT_EQ(asked, wxString::Format("Bank 6 is partly overwritten by a job that was cut short. "
                                      "Its restore is on offer and would bring back Bank 6 as it "
                                      "was at 2026-12-18 01:42:51 (3 programs; history entry "
                                      "%ld).\n\n"
                                      "Once this Send completes, the offer goes; its copy stays "
                                      "in the bank history (File > Bank History",
                                      kept.id) +
                         wxString::FromUTF8("\xE2\x80\xA6") + ").\n\nSend to Bank 6 all the same?");
    // No: the drum is not asked for anything, the offer stays.
    BevraTest::RunEventsFor(300ms);
    EXPECT_FALSE(JobRunning());
    EXPECT_EQ(ProgramFramesReceived(), 0u);
    EXPECT_EQ(frame->GetNoticeText(), "Bank 6 is partly overwritten");

    // Send all the same: once it completes, the offer goes; its copy stays.
    EXPECT_FALSE(SendOverOffer(5, archive.string(), wxID_YES, proposed).empty());
    EXPECT_EQ(proposed, 5) << "the bank of the last answer";
    ASSERT_TRUE(WaitForStatus("File Live sent to Bank 6.", 60s)) << Status();
    EXPECT_EQ(frame->GetNoticeText(), "");
    EXPECT_TRUE(CRestoreOffers(wxConfigBase::Get()).Empty());
    File::HistoryEntry found;
    EXPECT_EQ(history.Find(kept.id, found), File::HistoryResult::kOk);

    // After a restart the dialog proposes the bank of the last job.
    frame->Destroy();
    ASSERT_TRUE(BevraTest::WaitFor("the window to go", [this] { return !frame; }));
    StartWindow();
    ASSERT_TRUE(WaitForStatus(kReady)) << Status();
    const Shown shown = SendBank(Button(kSendButton), 5, wxString(), false);
    EXPECT_EQ(shown.bank, 5);
}

TEST_F(BankWindowE2E, BrokenArchivesAreRefusedThroughTheRealDialogBeforeAnythingIsSent) {
    ASSERT_NO_FATAL_FAILURE(Connect({}));
    const struct {
        const char* description;
        std::function<void(const fs::path&)> make;
        const char* text;
    } cases[] = {
        {"not a zip", [](const fs::path& a) { BankTest::WriteBytes(a, "not a zip at all"); },
         "Bank archive seems corrupt"},
        {"two programs for slot 5",
         [this](const fs::path& a) {
             BankTest::MakeBank(scratch.Path(), a, {4, 4});
         },
         "There was a problem with the bank archive:\n\n"
         "Several programs want program destination 5"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        const fs::path archive = scratch.Path() / ("broken " + std::to_string(++n) + ".vx4_bank");
        c.make(archive);
        const Box box{"Send Bank", c.text};
        ASSERT_TRUE(SendBank(Button(kSendButton), 0, archive.string(), true, &box).appeared);
        EXPECT_EQ(Status(), c.text);
        ExpectIdle();
        EXPECT_FALSE(JobRunning());
    }
    BevraTest::RunEventsFor(300ms);
    EXPECT_EQ(ProgramFramesReceived(), 0u);
}

TEST_F(BankWindowE2E, DroppedArchiveOpensSendBankWhileConnectedAndIsIgnoredOtherwise) {
    ASSERT_NO_FATAL_FAILURE(Connect({}));
    const fs::path archive = scratch.Path() / "Live Kit.vx4_bank";
    BankTest::MakeBank(scratch.Path(), archive, {0, 1, 2});

    bool accepted = false;
    const Shown shown = SendBank([&] { accepted = Drop(archive.string()); }, 3, "");
    EXPECT_TRUE(accepted);
    ASSERT_TRUE(shown.appeared);
    EXPECT_EQ(shown.fileText, "Live Kit.vx4_bank");
    EXPECT_TRUE(shown.sendEnabled);
    ASSERT_TRUE(WaitForStatus("File Live Kit sent to Bank 4.", 10s)) << Status();
    // The requests of the copy of bank 4, then the three programs.
    EXPECT_EQ(SlotsIn(emulator.Frames("recv "), "07", "43"), AllSlots());
    EXPECT_EQ(SlotsIn(emulator.Frames("recv "), "08", "43"), (std::vector<int>{0, 1, 2}));
    const size_t framesOfTheSend = ProgramFramesReceived();

    // Test Connection: disconnected until the drum answers again.
    Command(wxEVT_MENU, "ID_MENUITEM_MIDI_TEST");
    ASSERT_EQ(Indicator(), "Disconnected");
    bool dialogOpened = false;
    {
        CWhenModal<wxDialog> any([&](wxDialog& dialog) {
            dialogOpened = true;
            dialog.EndModal(wxID_CANCEL);
        });
        EXPECT_TRUE(Drop(archive.string())) << "the drop target takes it";
        BevraTest::RunEventsFor(300ms);
    }
    EXPECT_FALSE(dialogOpened);
    ASSERT_TRUE(WaitForStatus(kReady)) << Status();
    EXPECT_EQ(ProgramFramesReceived(), framesOfTheSend) << "the dropped file was not sent";
}

TEST_F(BankWindowE2E, FolderAndBankCarryOverFromDialogToDialogAndTheFolderIsStoredOnExit) {
    app->SetWorkingDir(MakeFolder("stored"));
    ASSERT_NO_FATAL_FAILURE(Connect({}));
    const wxString first = MakeFolder("first");
    const wxString second = MakeFolder("second");

    const Shown get = GetBank(Menu(kGetMenu), 3, first + "/Bank 4.vx4_bank");
    EXPECT_EQ(get.bank, 0);
    EXPECT_EQ(get.fileDialog.directory, wxString((scratch.Path() / "stored").string()));
    ASSERT_TRUE(WaitForStatus("Bank 4 saved to file Bank 4.", 30s)) << Status();

    // Send Bank opens where Get Bank left off; the archive is chosen elsewhere.
    ASSERT_TRUE(wxCopyFile(first + "/Bank 4.vx4_bank", second + "/Copy.vx4_bank"));
    const Shown send = SendBank(Button(kSendButton), 1, second + "/Copy.vx4_bank");
    EXPECT_EQ(send.bank, 3);
    EXPECT_EQ(send.fileDialog.directory, first);
    ASSERT_TRUE(WaitForStatus("File Copy sent to Bank 2.", 30s)) << Status();

    // A cancelled dialog changes nothing for the next one.
    EXPECT_TRUE(SendBank(Menu(kSendMenu), 6, "", false).appeared);
    const Shown again = GetBank(Button(kGetButton), 7, "");
    EXPECT_EQ(again.bank, 1);
    EXPECT_EQ(again.fileDialog.directory, second);
    EXPECT_EQ(again.fileDialog.filename, "Bank 8") << "the name follows the bank picked";
    EXPECT_FALSE(JobRunning());

    frame->Close();
    ASSERT_TRUE(BevraTest::WaitFor("the window to close", [&] { return !frame; }));
    EXPECT_EQ(app->GetWorkingDir(), second);
}

} // namespace

TEST_F(BankWindowE2E, ABankWindowComparesWithABankReadFromTheDrumWhichKeepsNoCopy) {
    OwnHistory();
    const fs::path saved = scratch.Path() / "memory after";
    ASSERT_NO_FATAL_FAILURE(Connect({"--seed", "7", "--save", saved.string()}));
    Emulator::CProgramMemory seeded;
    seeded.Seed(7);

    // A file that is the drum's Bank 3 but for one slot of each other kind.
    CBankSlots drum;
    for (int slot = 0; slot < Emulator::kBankSlots; ++slot) {
        const Emulator::Program& program = seeded.Get(2, slot);
        if (program.present)
            drum.Set(slot, SlotProgram{program.data, program.attribute, 0x42});
    }
    std::vector<int32_t> filled;
    std::vector<int32_t> empty;
    for (int32_t slot = 0; slot < CBankSlots::kSlots; ++slot)
        (drum.At(slot) ? filled : empty).push_back(slot);
    ASSERT_GE(filled.size(), 3u);
    ASSERT_GE(empty.size(), 2u);
    CBankSlots file = drum;
    file.Set(filled[0], std::nullopt);
    file.Set(filled[1], SlotProgram{BankTest::ProgramData(120, 9), 0x12, 0x42});
    file.Set(empty[0], SlotProgram{BankTest::ProgramData(90, 3), 0x12, 0x42});
    const BankComparison expected = CompareBankSlots(file, drum);
    for (SlotState state : {SlotState::kSame, SlotState::kDifferent, SlotState::kLeftOnly,
                            SlotState::kRightOnly, SlotState::kEmpty})
        ASSERT_GT(expected.Count(state), 0) << GetSlotStateName(state);
    const wxString path = MakeFolder("banks") + "/Live set.vx4_bank";
    wxString error;
    ASSERT_TRUE(WriteBankSlots(file, path, error)) << error;

    CBankView* view = OpenInBankWindow(path);
    ASSERT_NE(view, nullptr);
    const CScopedTempFolder temp(scratch.Path() / "tmp");
    const size_t framesBefore = ProgramFramesReceived();
    CDrumReadWatch watch;
    wxTEST_DIALOG(ViewCommand(*view, "Compare With Drum Bank..."), ChooseDrumBank(2));
    watch.Stop();

    // The progress dialog with every other window disabled, until the read ended.
    EXPECT_TRUE(watch.seen);
    EXPECT_EQ(watch.text, "Reading Bank 3 from the drum...");
    EXPECT_TRUE(watch.othersDisabled);
    EXPECT_TRUE(view->IsEnabled());
    // The comparison, as for a file.
    EXPECT_TRUE(view->GetSummary().EndsWith("\nCompared with Bank 3 on the drum: " +
                                            ComparisonSummary(expected)))
        << view->GetSummary();
    const struct {
        int32_t slot;
        SlotState state;
    } rows[] = {{filled[0], SlotState::kRightOnly},
                {filled[1], SlotState::kDifferent},
                {filled[2], SlotState::kSame},
                {empty[0], SlotState::kLeftOnly},
                {empty[1], SlotState::kEmpty}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.slot);
        // Unsorted, the rows are in slot order.
        EXPECT_EQ(view->GetList()->GetItemText(row.slot, CBankView::kState),
                  GetSlotStateName(row.state));
    }
    EXPECT_FALSE(view->GetDocument().IsModified());

    // Only read: a request for each slot, no copy in the history, no file left
    // behind, no fetched file offered in the main window.
    EXPECT_EQ(Status(), "Bank 3 read from the drum.");
    const std::vector<std::string> all = emulator.Frames("recv ");
    const std::vector<std::string> read(all.begin() + framesBefore, all.end());
    EXPECT_EQ(SlotsIn(read, "07", "42"), AllSlots());
    EXPECT_TRUE(SlotsIn(read, "08", "42").empty());
    ExpectNoHistory();
    EXPECT_TRUE(temp.Empty());
    EXPECT_FALSE(frame->GetOpenFetchedButton()->IsShown());
    ExpectIdle();

    wxString screenshot;
    if (wxGetEnv("BEVRA_SCREENSHOT_DRUM_COMPARE", &screenshot)) {
        view->SelectSlot(filled[1]);
        view->Raise();
        BevraTest::RunEventsFor(1500ms);
        EXPECT_EQ(
            wxExecute("import -window \"" + view->GetTitle() + "\" -frame \"" + screenshot + "\"",
                      wxEXEC_SYNC | wxEXEC_NODISABLE),
            0);
    }
    ExpectDrumUnchanged(saved);
}

// A bank window compared with a drum bank says so once a Send has written to that
// bank, and not after a job on another bank.
TEST_F(BankWindowE2E, ASendToTheComparedBankMarksTheCompareOutOfDate) {
    OwnHistory();
    ASSERT_NO_FATAL_FAILURE(Connect({}));
    const wxString path = MakeFolder("banks") + "/Kit.vx4_bank";
    BankTest::MakeBank(scratch.Path(), path.utf8_string(), {0, 1});
    CBankView* view = OpenInBankWindow(path);
    ASSERT_NE(view, nullptr);
    const CScopedTempFolder temp(scratch.Path() / "tmp");
    wxTEST_DIALOG(ViewCommand(*view, "Compare With Drum Bank..."), ChooseDrumBank(5));
    ASSERT_TRUE(view->GetSummary().Contains("\nCompared with Bank 6 on the drum: "))
        << view->GetSummary();

    ASSERT_TRUE(SendBank(Menu(kSendMenu), 2, path).appeared);
    ASSERT_TRUE(WaitForStatus("File Kit sent to Bank 3.", 30s)) << Status();
    EXPECT_FALSE(view->IsComparisonStale()) << "another bank";
    ASSERT_TRUE(SendBank(Menu(kSendMenu), 5, path).appeared);
    ASSERT_TRUE(WaitForStatus("File Kit sent to Bank 6.", 30s)) << Status();
    EXPECT_TRUE(view->IsComparisonStale());
    EXPECT_TRUE(view->GetSummary().EndsWith(
        "\nOut of date: a job has written to Bank 6 since it was read. File > Compare With Drum "
        "Bank... reads it again."))
        << view->GetSummary();
}

TEST_F(BankWindowE2E, ACancelledDrumReadChangesNothingAndWithoutADrumTheCommandSaysSo) {
    OwnHistory();
    const fs::path saved = scratch.Path() / "memory after";
    // At the pace of a DIN cable there is time to cancel.
    ASSERT_NO_FATAL_FAILURE(Connect({"--din", "--seed", "7", "--save", saved.string()}));
    const wxString banks = MakeFolder("banks");
    CBankSlots mine;
    CBankSlots theirs;
    for (int32_t slot = 0; slot < 6; ++slot) {
        mine.Set(slot, SlotProgram{BankTest::ProgramData(60 + slot, 1), 0x12, 0x42});
        if (slot % 2 == 0)
            theirs.Set(slot, *mine.At(slot));
    }
    wxString error;
    ASSERT_TRUE(WriteBankSlots(mine, banks + "/Mine.vx4_bank", error)) << error;
    ASSERT_TRUE(WriteBankSlots(theirs, banks + "/Theirs.vx4_bank", error)) << error;
    CBankView* view = OpenInBankWindow(banks + "/Mine.vx4_bank");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->CompareWithFile(banks + "/Theirs.vx4_bank", error)) << error;
    const wxString summary = view->GetSummary();
    const wxString others = view->GetList()->GetItemText(1, CBankView::kOther);

    const CScopedTempFolder temp(scratch.Path() / "tmp");
    CDrumReadWatch watch(10);
    wxTEST_DIALOG(ViewCommand(*view, "Compare With Drum Bank..."), ChooseDrumBank(1),
                  AppTest::ExpectMessageBox(kCompareDrum,
                                            "Reading Bank 2 from the drum was cancelled: "
                                            "nothing in this window changed.",
                                            wxICON_INFORMATION));
    watch.Stop();
    EXPECT_TRUE(watch.pressed);
    EXPECT_EQ(view->GetSummary(), summary);
    EXPECT_EQ(view->GetList()->GetItemText(1, CBankView::kOther), others);
    EXPECT_EQ(Status(), "Get Bank cancelled");
    EXPECT_LT(ProgramFramesReceived(), 50u);
    ExpectNoHistory();
    EXPECT_TRUE(temp.Empty());
    ExpectIdle();
    ExpectDrumUnchanged(saved);

    // Without a drum the command says why and asks for no bank.
    ASSERT_TRUE(BevraTest::WaitFor(
        "the drum to be gone", [&] { return Indicator() == "Disconnected"; }, 10s));
    wxTEST_DIALOG(ViewCommand(*view, "Compare With Drum Bank..."),
                  AppTest::ExpectMessageBox(kCompareDrum,
                                            "No drum is connected: its banks can be read once "
                                            "MIDI > Test Connection has found it.",
                                            wxICON_INFORMATION));
    EXPECT_EQ(view->GetSummary(), summary);
}

// Another program holding the drum (here the tool's lock, taken as bevra-bank
// takes it) keeps the window's Send from writing anything.
TEST_F(BankWindowE2E, ASendWhileAnotherProgramHoldsTheDrumIsRefusedAndSendsNothing) {
    const fs::path saved = scratch.Path() / "memory after";
    ASSERT_NO_FATAL_FAILURE(Connect({"--seed", "7", "--save", saved.string()}));
    const File::CDrumLock tool(wxString::FromUTF8(emulator.GetOutputDevice()), "bevra-bank");
    ASSERT_EQ(tool.Result(), File::DrumLockResult::kOk);
    const fs::path archive = scratch.Path() / "Kit.vx4_bank";
    BankTest::MakeBank(scratch.Path(), archive, {0, 1, 2});

    const wxString busy = wxString::Format(
        "Bank jobs on %s are running in bevra-bank (process %lu); try again when it ends",
        wxString::FromUTF8(emulator.GetOutputDevice()), wxGetProcessId());
    const Box refused{"Send Bank", busy};
    ASSERT_TRUE(SendBank(Button(kSendButton), 5, archive.string(), true, &refused).appeared);
    EXPECT_EQ(Status(), busy);
    ExpectIdle();
    EXPECT_EQ(ProgramFramesReceived(), 0u) << "not even the copy of the bank was read";
    ExpectDrumUnchanged(saved);
}

TEST_F(BankWindowE2E, CancelDuringASendStopsAfterTheProgramUnderWayAndSaysWhatItWrote) {
    const fs::path saved = scratch.Path() / "memory after";
    ASSERT_NO_FATAL_FAILURE(StartSendOfForty({"--din", "--seed", "7", "--save", saved.string()}));
    wxString message;
    const wxString cancelled = "Send Bank cancelled. ";
    wxTEST_DIALOG(
        {
            Command(wxEVT_BUTTON, "ID_BUTTON_CANCEL");
            EXPECT_TRUE(BevraTest::WaitFor(
                "the send to end", [&] { return Status().StartsWith(cancelled); }, 20s))
                << Status();
        },
        BevraTest::CAnswerDialog<wxMessageDialog>([&](wxMessageDialog& box) {
            message = box.GetMessage();
            return wxID_NO; // keep the bank as the cancel left it
        }));
    ExpectIdle();
    const size_t framesAtEnd = ProgramFramesReceived();
    BevraTest::RunEventsFor(500ms);
    EXPECT_EQ(ProgramFramesReceived(), framesAtEnd) << "nothing is sent after the end";

    // The drum's log says which programs went in: slots 1 to n, in order.
    const std::vector<int> sent = SlotsIn(emulator.Frames("recv "), "08", "45");
    const int n = static_cast<int>(sent.size());
    ASSERT_GE(n, 3);
    ASSERT_LT(n, 40);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(sent[i], i);
    const wxString written = wxString::Format(
        "%d of 40 programs were written to Bank 6 (slots 1 to %d); the other slots of Bank 6 "
        "are unchanged.",
        n, n);
    EXPECT_EQ(Status(), cancelled + written);
    EXPECT_EQ(message, cancelled + written);

    // The drum holds the file's programs in those slots and its own elsewhere.
    ASSERT_EQ(emulator.Stop(), 0) << emulator.ReadLog();
    CBankSlots file;
    wxString error;
    ASSERT_TRUE(ReadBankSlots((scratch.Path() / "Kit.vx4_bank").string(), file, error)) << error;
    Emulator::CProgramMemory seeded;
    seeded.Seed(7);
    Emulator::CProgramMemory after;
    ASSERT_EQ(after.Load(saved.string()), "");
    for (int slot = 0; slot < Emulator::kBankSlots; ++slot) {
        SCOPED_TRACE(testing::Message() << "slot " << slot + 1);
        const Emulator::Program& held = after.Get(5, slot);
        if (slot < n) {
            ASSERT_TRUE(file.At(slot).has_value());
            EXPECT_EQ(held.data, file.At(slot)->data);
            EXPECT_EQ(held.attribute, file.At(slot)->attribute);
        } else {
            EXPECT_TRUE(held == seeded.Get(5, slot));
        }
    }
}
