#pragma once
// The main window: background picture, status line, progress gauge with
// Cancel, connection indicator, the File/MIDI/Help menus and four command
// buttons, all built from the layout frame "ID_CFRMMAIN".
#include <memory>
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include "app/restore_offers.h"
#include "app/startup_options.h"
#include "dialogs/drum_bank_source.h"
#include "harl/ui/engine_sink.h"
#include "harl/ui/progress.h"
#include "harl/ui/restore_offer.h"
#include "harl/ui/send_preview.h"

class CBankDialogPrompt;
class CManager;
class CStatusLine;
class CBankView;
class CDialogDrumRead;
class CEngine;
class MidiConnection;
namespace Harl::MIDI {
class CPortMonitor;
}

namespace Library {
class CJobRecorder;
}
namespace File {
class CBankHistory;
}

class CFrmMain : public wxFrame,
                 public IProgress,
                 public IEngine,
                 public IRestoreOffer,
                 public IDrumBankSource {
public:
    explicit CFrmMain(const wxString& title, const wxPoint& position = wxDefaultPosition,
                      const wxSize& size = wxDefaultSize);
    ~CFrmMain() override;

    // Enable or disable both members (menu item and button) of each command pair.
    void EnableMidiCommands(bool enable);
    void EnableBankCommands(bool enable);

    // The command-line flags; kept for the window's life.
    void SetOptions(const StartupOptions& startupOptions) { options = startupOptions; }
    const StartupOptions& GetOptions() const { return options; }

    // Bank files named on a command line, this program's or a later start's:
    // they go to the drop target as a drop would, once no handshake is under
    // way and no dialog is open.
    void OpenFiles(const wxArrayString& files);
    // Brings the window to the front, also out of the task bar.
    void BringToFront();

    // Start-up continuation, called once after the window is shown: opens the
    // stored MIDI ports and starts the handshake, or asks for ports.
    void Start();
    // Tests the connection: the stored ports are opened again by name (a
    // device that came back is found anew), then a new engine's handshake
    // starts. False when no MIDI port is open or a stored one is missing.
    bool Connect();

    // IProgress
    void SetStatus(const wxString& text) override;
    void ShowMessage(const wxString& caption, const wxString& message, bool information) override;
    ProgressAnswer SetProgress(float percent) override;
    void SetConnected(bool isConnected) override;
    void BeginTransfer() override;
    void EndTransfer() override;

    // IEngine
    void OnFileDropped(const wxString& path) override;

    // IRestoreOffer: the failure with the button "Restore Bank N as it was". The
    // bank's offer stays in the window (and in the settings) until restored or
    // dismissed, or a later Send or restore completes into the bank.
    void OfferRestore(const wxString& caption, const wxString& message, int32_t bank,
                      long entryId) override;
    // The user chose to restore bank index `bank` of the open drum: its offer's entry
    // goes back into the bank after a fresh handshake (the job that failed may have
    // left the drum's answers out of step), only on the offer's drum and only if no
    // other handshake came between.
    void RestoreOnPress(int32_t bank);
    // The notice's button: the offers in a dialog, to restore one or dismiss them.
    void ShowRestoreOffers();
    // Every restore on offer, of every drum.
    const CRestoreOffers& GetRestoreOffers() const { return *offers; }
    // Whether `offer` can be restored now: its own drum, connected, nothing running.
    bool CanRestore(const RestoreOffer& offer) const;
    // The notice's text as shown, on one line (empty when hidden), and its button.
    wxString GetNoticeText() const;
    wxButton* GetNoticeButton() const { return noticeButton; }

    // IDrumBankSource: a bank window's Compare With Drum Bank. The read is a Get
    // Bank job of the bank manager (its drum lock, its failures) into a work
    // folder that goes when it ends, with no copy in the bank history.
    wxString WhyNoDrumBank() const override;
    DrumReadResult ReadDrumBank(wxWindow* parent, int32_t bank, CBankSlots& slots,
                                wxString& error) override;
    // The bank the bank dialogs propose next.
    int32_t GetLastJobBank() const override;

    // After a completed Get Bank: the button that opens the bank file it wrote in
    // a bank window; hidden otherwise.
    wxButton* GetOpenFetchedButton() const { return openFetched; }
    // Opens the bank file the last completed Get Bank wrote in a bank window.
    void OpenFetchedBank();

    // The whole status text; the status line may show it shortened.
    const wxString& GetStatus() const { return status; }

    // Where the bank jobs keep their copies (File > Bank History...).
    File::CBankHistory& GetHistory() const { return *history; }

    // The running engine; null when no MIDI port is open.
    CEngine* GetEngine() const { return engine.get(); }
    bool IsConnected() const { return connected; }
    bool IsBusy() const { return busy; }
    // How long the reason a drop was refused during a job stands before the
    // job's own status comes back.
    void SetDropNoticeTime(int milliseconds) { dropNoticeMs = milliseconds; }

private:
    // Command handlers (menu items and buttons).
    void OnGetBank(wxCommandEvent& event);
    void OnSendBank(wxCommandEvent& event);
    void OnBankHistory(wxCommandEvent& event);
    // File > Open Bank File...: the slots of a bank file in a window of their own.
    void OnOpenBankFile(wxCommandEvent& event);
    void OnMidiSetup(wxCommandEvent& event);
    void OnTestConnection(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnExit(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnWatchTimer(wxTimerEvent& event);
    void OnDropNoticeTimer(wxTimerEvent& event);
    void OnFilesTimer(wxTimerEvent& event);

    void EnableCommand(const char* menuItem, const char* button, bool enable);
    // The MIDI setup dialog, then a new handshake.
    void SetupMidi();
    // During a Send or Restore: asks whether to stop it by closing, saying what the
    // drum holds; the job waits after the program under way until it is answered.
    bool ConfirmCloseDuringSend();
    // A job that the closing window stops: one that was overwriting a bank leaves
    // its restore on offer for the next start.
    void KeepOfferOfClosedJob();
    // The notice of the offers: a line naming the banks, and a button to the
    // offers, where they hide no artwork.
    void MakeNotice();
    void PlaceNotice();
    // Shows the notice and its button as they fit the offers and the state.
    void UpdateNotice();
    // The MIDI ports of the open drum; false (both empty) without a stream.
    bool OpenDrum(wxString& in, wxString& out) const;
    // The open drum's offer for bank index `bank`; null when none.
    const RestoreOffer* OfferHere(int32_t bank) const;
    // Keeps an offer for bank index `bank` of the open drum, whose copy is `entry`
    // (UpdateNotice shows it).
    void KeepOffer(int32_t bank, long entry);
    // A Send into `bank` of the open drum: asks first when that bank has an offer;
    // true to send.
    bool ConfirmSendOverOffer(int32_t bank);
    // A new engine on the open stream, whose handshake starts at once; false
    // (with the reason in the status line) when no engine could be made.
    bool Handshake();
    // Watches the ports of the current stream.
    void Watch();
    // A watched port went away: the job under way fails, the bank commands
    // go, and the status says which port.
    void OnPortsGone();
    // What a job's end means beyond this window's state: a result cut off in the
    // status line is shown whole, and bank windows learn of a bank written to.
    void EndOfJob(const CManager* manager);
    // Whether the bank commands may run: connected, idle, with an engine.
    bool BankCommandsUsable() const;
    // Gives a bank window the history and the drum to compare with.
    void ConnectBankView(CBankView* view);

    wxMenuBar* menuBar = nullptr;
    std::unique_ptr<MidiConnection> midi;
    std::unique_ptr<CEngine> engine;
    // Watches the stream's ports; polled by watchTimer on this thread.
    std::unique_ptr<Harl::MIDI::CPortMonitor> monitor;
    wxTimer watchTimer;
    // Ends the notice of a refused drop; `jobStatus` is what it covered.
    wxTimer dropNoticeTimer;
    wxString jobStatus;
    int dropNoticeMs = 4000;
    // Files from a command line, waiting for the window to be ready for a drop.
    wxArrayString waitingFiles;
    wxTimer filesTimer;
    // Set while a port change or a bank command's dialog is handled, whose
    // nested event loops must not replace the engine under them.
    bool portsPaused = false;
    // The bank dialogs, run for the engine's bank commands; they keep the folder
    // and bank of the last answer for the next dialog, whichever engine asks.
    std::unique_ptr<CBankDialogPrompt> bankPrompt;
    // What a Send will change, asked before anything is written.
    std::unique_ptr<ISendPreview> sendPreview;
    // Set once an engine was made: the bank dialogs' folder then goes back to
    // the settings when the window closes.
    bool engineMade = false;
    wxGauge* gauge = nullptr;
    wxButton* cancelButton = nullptr;
    wxStaticText* statusText = nullptr;
    std::unique_ptr<CStatusLine> statusLine;
    wxStaticText* connectedText = nullptr;
    wxStaticBitmap* connectedBitmap = nullptr;
    wxStaticBitmap* notConnectedBitmap = nullptr;
    std::unique_ptr<wxBitmap> background;
    std::unique_ptr<File::CBankHistory> history;
    // The program library, filled from every job and every bank file opened.
    std::unique_ptr<Library::CJobRecorder> library;
    // The restores on offer, their notice and its button.
    std::unique_ptr<CRestoreOffers> offers;
    wxStaticText* noticeText = nullptr;
    wxButton* noticeButton = nullptr;
    // A press of "Restore Bank N as it was" for bank index `pressBank` waits for
    // the handshake numbered `pressHandshake`; every handshake counts up, so a
    // later one drops it.
    bool restorePressed = false;
    int32_t pressBank = -1;
    unsigned handshakes = 0;
    unsigned pressHandshake = 0;
    // The bank file the last completed Get Bank wrote, and its button.
    wxString fetchedFile;
    wxButton* openFetched = nullptr;
    wxString status;
    // While a bank window's read of a drum bank runs: its progress dialog and the
    // message the job would have shown, which the bank window shows instead.
    CDialogDrumRead* drumRead = nullptr;
    wxString drumReadMessage;
    bool cancelRequested = false;
    bool connected = false;
    bool busy = false;
    // Set once Start has run: files from a command line wait for it.
    bool started = false;
    StartupOptions options;

    wxDECLARE_EVENT_TABLE();
};
