/*
 * Runs one command of the command-line tool and turns its result into an exit code, with results
 * on stdout and failures on stderr. RunCommand at the end picks one Run function from the parsed
 * arguments. The commands that need the drum make a session, connect it, hand its manager a
 * history and a job, then call RunJob and read the outcome, in that order, because a job needs a
 * connection and has no outcome before it ends. The archive commands work on files alone. One
 * program library recorder is shared by the sessions that MakeSession builds, and the JSON and
 * text forms of a command are filled from the same data.
 */
#include "cli/commands.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <wx/config.h>
#include <wx/filename.h>

#include "cli/archive_report.h"
#include "cli/console_progress.h"
#include "cli/console_text.h"
#include "cli/drum_session.h"
#include "cli/event_loop.h"
#include "cli/library_commands.h"
#include "engine/engine.h"
#include "file/bank_history.h"
#include "file/error_codes.h"
#include "file/json.h"
#include "file/temp_folder.h"
#include "harl/midi/stream.h"
#include "library/job_recorder.h"
#include "manager/bank_check.h"
#include "manager/bank_slots.h"
#include "manager/send_preview.h"
#include "pexa/bank/bank_numbers.h"

namespace Cli {

using Pexa::Bank::kBankExtension;
using Pexa::Bank::ShownBankNumber;
using Pexa::Bank::ShownSlotNumber;

namespace {

using File::CJsonWriter;

// The first entry of both lists of the setup dialog.
const char kDisabled[] = "<Disabled>";

// Hands `code` back unchanged so that a caller can print the reason and leave in one statement, as
// in `return Fail(kExitFailed, text)`. Nothing is thrown and the process does not exit here, so
// the destructors of the caller's session, history and temporary folder still run.
int Fail(int code, const wxString& text) {
    WarnLine(text);
    return code;
}

// Each side is overridden on its own: with only an input given, the output stays the stored one.
// The result is what was asked for, which need not be a port that exists; Connect and RunPorts
// find that out.
PortNames ChosenPorts(const Arguments& arguments) {
    PortNames names = StoredPortNames();
    if (arguments.input)
        names.input = FromArgument(*arguments.input);
    if (arguments.output)
        names.output = FromArgument(*arguments.output);
    return names;
}

// Drops what a job showed: the command reports the job's outcome itself.
void ForgetJobTexts(CConsoleProgress& progress) {
    progress.TakeError();
    progress.TakeStatus();
}

// The outcome of a job that has ended: its completion text on stdout, or its
// failure text on stderr, and the exit code for it.
int ReportJob(const JobOutcome& outcome, CConsoleProgress& progress) {
    ForgetJobTexts(progress);
    const wxString text = outcome.text.empty() ? wxString("Unknown error") : outcome.text;
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when a JobResult is added. An empty bank counts as a failure in this function; callers for
    // which it is a normal result, such as RunBackup, must handle it before they come here.
    switch (outcome.result) {
    case JobResult::kCompleted:
        PrintLine(text);
        return kExitDone;
    case JobResult::kNoReply:
    case JobResult::kPortGone:
        return Fail(kExitNoReply, text);
    case JobResult::kDrumBusy:
        return Fail(kExitDrumBusy, text);
    case JobResult::kNone:
    case JobResult::kCancelled:
    case JobResult::kFailed:
    case JobResult::kEmptyBank:
    case JobResult::kClosed:
        break;
    }
    return Fail(kExitFailed, text);
}

// The programs a completed Get Bank saved that Send Bank cannot send back. The
// message box that said so in the window is no failure here.
void PrintWarnings(const JobOutcome& outcome) {
    for (const wxString& warning : outcome.warnings)
        WarnLine(warning);
}

// The bank history that the window keeps too, with the limits of its settings. New
// entries name the drum of `drum`, when given.
std::unique_ptr<File::CBankHistory> OpenHistory(const PortNames* drum = nullptr) {
    // The limits are read from the settings each time a history is opened, without creating a
    // configuration when there is none, as Get(false) asks. Callers that open the history before
    // they are connected leave `drum` out and call SetDrum themselves once the session knows its
    // ports.
    auto history = std::make_unique<File::CBankHistory>(
        File::DefaultHistoryFolder(), File::ReadHistoryLimits(wxConfigBase::Get(false)));
    if (drum)
        history->SetDrum(drum->input, drum->output);
    return history;
}

// After a Send Bank that ended early once it had kept a copy of the bank.
void HintRestore(const JobOutcome& outcome) {
    // An undo id of 0 means that no copy was kept, so there is nothing to point at. Callers print
    // the job's failure first, which makes this line read as the way out of it.
    if (outcome.Completed() || outcome.undo.id == 0)
        return;
    std::fprintf(stderr,
                 "bevra-bank: Bank %d as it was is kept in the bank history: "
                 "bevra-bank restore %ld\n",
                 ShownBankNumber(outcome.undo.bank), outcome.undo.id);
}

// The program library, filled from every job of this run: opened at the first
// record, and a failure said once on stderr, never changing the exit code.
Library::CJobRecorder& JobRecorder() {
    // A local static is built at the first call and then lives to the end of the process, so the
    // pointer given to a session stays valid however many sessions a backup goes through.
    static Library::CJobRecorder recorder([](const wxString& text) {
        // Stdout is flushed first so that, when both streams go to the same terminal or file, this
        // message does not appear ahead of lines printed before it.
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", text.utf8_str().data());
    });
    return recorder;
}

// A session whose jobs wait for the drum as --wait says.
std::unique_ptr<CDrumSession> MakeSession(CConsoleProgress& progress, const Arguments& arguments) {
    // Both settings are made before the caller can connect or start a job, so no job of such a
    // session runs without the recorder. RunPing builds its session directly, since it runs no
    // job, and passes the wait to Connect instead.
    auto session = std::make_unique<CDrumSession>(progress);
    session->SetLockWait(std::chrono::seconds(arguments.waitSeconds));
    session->SetJobRecord(&JobRecorder());
    return session;
}

// --- ports ---------------------------------------------------------------

struct ListedPort {
    wxString name;
    // Whether the entry matches the stored setup. It can be true together with `chosen`; the text
    // listing then shows only the mark for `chosen`, while JSON gives both.
    bool stored;
    // Whether the entry matches the name given on the command line; false for every entry when the
    // option was not given.
    bool chosen;
};

// The disabled entry goes in front of the real devices, so that a stored or given name that means
// no port finds a match like any other. Both names are looked up in the list first and the entries
// are then compared with what was found. As the comparison is by name, two devices with equal
// names get the same marks. A null `chosen` means that the option is absent.
std::vector<ListedPort> ListPorts(const std::vector<wxString>& devices, const wxString& stored,
                                  const wxString* chosen) {
    std::vector<wxString> list = {kDisabled};
    list.insert(list.end(), devices.begin(), devices.end());
    const wxString storedEntry = FindListed(list, stored);
    const wxString chosenEntry = chosen ? FindListed(list, *chosen) : wxString();
    std::vector<ListedPort> ports;
    for (const wxString& name : list)
        ports.push_back({name, name == storedEntry, chosen && name == chosenEntry});
    return ports;
}

// False for an empty list too. RunPorts uses it to tell whether a name given on the command line
// was found among the listed ports.
bool AnyChosen(const std::vector<ListedPort>& ports) {
    for (const ListedPort& port : ports)
        if (port.chosen)
            return true;
    return false;
}

int RunPorts(const Arguments& arguments) {
    const PortNames stored = StoredPortNames();
    const PortNames chosen = ChosenPorts(arguments);
    // The pointer is null without the option because ChosenPorts fills that side with the stored
    // name. Passing it regardless would mark the stored port as chosen by the user, and the
    // availability check below rests on that mark.
    const std::vector<ListedPort> inputs = ListPorts(Harl::MIDI::GetInputNames(), stored.input,
                                                     arguments.input ? &chosen.input : nullptr);
    const std::vector<ListedPort> outputs = ListPorts(Harl::MIDI::GetOutputNames(), stored.output,
                                                      arguments.output ? &chosen.output : nullptr);

    if (arguments.json) {
        CJsonWriter json;
        json.BeginObject();
        const auto list = [&json](const char* key, const std::vector<ListedPort>& ports) {
            json.BeginArray(key);
            for (const ListedPort& port : ports)
                json.BeginObject()
                    .Value("name", port.name)
                    .Value("stored", port.stored)
                    .Value("chosen", port.chosen)
                    .EndObject();
            json.EndArray();
        };
        list("inputs", inputs);
        list("outputs", outputs);
        // The stored names are also written as they are, because a stored port that is not
        // connected now has no entry in the lists and would otherwise not show up at all.
        json.BeginObject("stored").Value("in", stored.input).Value("out", stored.output);
        json.EndObject().EndObject();
        PrintJsonDocument(json);
    } else {
        const auto list = [](const char* title, const std::vector<ListedPort>& ports) {
            PrintLine(title);
            for (const ListedPort& port : ports)
                PrintLine(wxString(port.chosen ? "> " : port.stored ? "* " : "  ") + port.name);
        };
        list("MIDI in:", inputs);
        list("MIDI out:", outputs);
        PrintLine("('*' stored by the MIDI setup, '>' chosen with --in/--out)");
    }
    // The check comes after the output, so the user sees which names exist next to the complaint,
    // and a JSON reader still gets a whole document along with the failing exit code. The input is
    // looked at first: when both names are missing, only the input is reported.
    if (arguments.input && !AnyChosen(inputs))
        return Fail(kExitNoReply,
                    wxString::Format("MIDI in \"%s\" is not available", chosen.input));
    if (arguments.output && !AnyChosen(outputs))
        return Fail(kExitNoReply,
                    wxString::Format("MIDI out \"%s\" is not available", chosen.output));
    return kExitDone;
}

// --- ping ----------------------------------------------------------------

int RunPing(const Arguments& arguments, CConsoleProgress& progress) {
    // Ping tells two things apart: whether the drum answered the handshake, and whether the
    // connection was accepted. A drum can answer and still be refused, and then its version
    // details are printed although the exit code reports a failure.
    CDrumSession session(progress);
    const PortNames requested = ChosenPorts(arguments);
    const ConnectOutcome connected =
        session.Connect(requested, std::chrono::seconds(arguments.waitSeconds));
    // The names as listed once found, else as given.
    const PortNames& ports = session.GetPorts().input.empty() || session.GetPorts().output.empty()
                                 ? requested
                                 : session.GetPorts();
    const CEngine* engine = session.GetEngine();
    // The engine pointer can be null, so it is tested before the handshake result. Later code
    // reads the engine only when `answered` is true, which therefore also stands for a valid
    // pointer.
    const bool answered = engine && engine->GetHandshakeResult() == Protocol::CtrlResult::kSuccess;
    const bool accepted = connected.Accepted();
    // An accepted connection leaves its message in the progress object, a refused one carries it
    // in the outcome. Both end up in the same variable, so JSON has one "status" field for either
    // case.
    const wxString status = accepted ? progress.TakeStatus() : connected.error;
    if (arguments.json) {
        CJsonWriter json;
        json.BeginObject()
            .Value("in", ports.input)
            .Value("out", ports.output)
            .Value("reply", answered)
            .Value("accepted", accepted);
        if (answered) {
            const Protocol::CCtrl& ctrl = engine->GetCtrl();
            json.BeginArray("spec_version")
                .Value(nullptr, static_cast<long long>(ctrl.GetSpecVersion1()))
                .Value(nullptr, static_cast<long long>(ctrl.GetSpecVersion2()))
                .EndArray()
                .Value("dump_present", ctrl.GetDumpPresent())
                .Value("dump_version", static_cast<long long>(ctrl.GetDumpVersion()));
        }
        json.Value("status", status).EndObject();
        PrintJsonDocument(json);
    } else if (answered) {
        const Protocol::CCtrl& ctrl = engine->GetCtrl();
        PrintLine("MIDI in:  " + ports.input);
        PrintLine("MIDI out: " + ports.output);
        PrintLine(wxString::Format("Version spec: %u.%u", ctrl.GetSpecVersion1(),
                                   ctrl.GetSpecVersion2()));
        PrintLine(ctrl.GetDumpPresent()
                      ? wxString::Format("Program dump protocol: version %u", ctrl.GetDumpVersion())
                      : wxString("Program dump protocol: not offered"));
        // Printed here only on success: otherwise the last line of the function sends the same
        // text to stderr, and it would appear twice.
        if (accepted)
            PrintLine(status);
    }
    return accepted ? kExitDone : Fail(connected.ExitCode(), status);
}

// --- get, send, backup ---------------------------------------------------

int RunGet(const Arguments& arguments, CConsoleProgress& progress) {
    // The target is settled and its folder checked before the drum is contacted, so a mistyped
    // path fails at once and not after a whole bank has been read.
    wxFileName target(FromArgument(arguments.file));
    // As the window does: a name without extension gets the bank archive's.
    if (!target.HasExt())
        target.SetExt(kBankExtension);
    const wxString file = target.GetFullPath();
    // An empty path means the current folder, as for a plain file name, and needs no check. A
    // missing folder is refused and not created, unlike in RunBackup.
    if (!target.GetPath().empty() && !wxFileName::DirExists(target.GetPath()))
        return Fail(kExitFailed, wxString::Format("Folder %s does not exist", target.GetPath()));
    const std::unique_ptr<CDrumSession> session = MakeSession(progress, arguments);
    const ConnectOutcome connected = session->Connect(ChosenPorts(arguments));
    if (!connected.Accepted())
        return Fail(connected.ExitCode(), connected.error);
    // Opened only after Connect, since new entries carry the port names of this session. The
    // manager receives a plain pointer while the history stays owned here, so the object has to
    // live until the job has ended.
    const std::unique_ptr<File::CBankHistory> history = OpenHistory(&session->GetPorts());
    session->GetManager().SetHistory(history.get());
    session->GetManager().GetBank(arguments.bank, file);
    const JobOutcome end = session->RunJob();
    // Warnings belong to an archive that was really saved, so they are left out when the job
    // failed. They do not change the exit code, which ReportJob takes from the result alone.
    if (end.Completed())
        PrintWarnings(end);
    return ReportJob(end, progress);
}

// Fetches the bank just sent back into `work` and compares it with the archive.
int VerifySent(CDrumSession& session, CConsoleProgress& progress, const wxString& file, int bank) {
    // The caller must have taken the history away from the manager beforehand, as RunSend does, or
    // the read back might be treated like a bank the user asked for. The sent archive is checked
    // before the drum is read, so an unreadable file costs no transfer.
    const File::TempFolder work;
    const wxString sentFolder = work.path + wxFileName::GetPathSeparator() + "sent";
    const wxString drumFolder = work.path + wxFileName::GetPathSeparator() + "drum";
    // The conditions run from left to right and stop at the first failure: the two subfolders are
    // tried only when their parent exists. Each archive gets a folder of its own, so that files
    // with equal names from the two cannot meet.
    if (!work.created || !wxFileName::Mkdir(sentFolder) || !wxFileName::Mkdir(drumFolder))
        return Fail(kExitFailed, "Unable to create temp dir");
    CBankArchiveCheck sent;
    if (!sent.Run(file, sentFolder))
        return Fail(kExitFailed, sent.GetErrorText());

    progress.Note(wxString::Format("Fetching Bank %d back to verify it...", ShownBankNumber(bank)));
    const wxString fetched = work.path + wxFileName::GetPathSeparator() + "drum." + kBankExtension;
    CManager& manager = session.GetManager();
    manager.ReadBank(bank, fetched);
    const JobOutcome end = session.RunJob();
    // An empty bank is an answer and not a failed read, so it goes on to the comparison. Any other
    // unfinished result leaves here with its own exit code, which keeps a lost drum apart from a
    // bank that differs.
    if (!end.Completed() && end.result != JobResult::kEmptyBank)
        return ReportJob(end, progress);
    ForgetJobTexts(progress);
    CBankArchiveCheck back;
    if (end.Completed() && !back.Run(fetched, drumFolder))
        return Fail(kExitFailed, back.GetErrorText());

    // Null stands for a bank that came back empty; `back` was never run in that case and holds
    // nothing to compare.
    const std::vector<wxString> differences = CompareBanks(sent, end.Completed() ? &back : nullptr);
    for (const wxString& difference : differences)
        PrintLine(difference);
    const size_t count = sent.GetPrograms().size();
    // The single differences have already gone to stdout, one per line, and this closing line with
    // their number goes to stderr. With three differences the user sees three lines and then "in 3
    // places".
    if (!differences.empty())
        return Fail(kExitFailed, wxString::Format("Verification failed: Bank %d differs from %s "
                                                  "in %zu places",
                                                  ShownBankNumber(bank), file, differences.size()));
    PrintLine(wxString::Format("Verified: Bank %d holds the %zu programs of %s.",
                               ShownBankNumber(bank), count, file));
    return kExitDone;
}

// --- show, diff, send --dry-run -------------------------------------------

// A program as show and diff print it: "14 B 0x12 ab12cd34".
wxString ProgramText(const CBankSlots::Slot& slot) {
    if (!slot)
        return "-";
    return wxString::Format("%zu B 0x%02X %s", slot->data.size(),
                            static_cast<unsigned>(slot->attribute), slot->Fingerprint());
}

// {"size": bytes, "attribute": A, "fingerprint": "hex"}, or null for an empty slot.
void ProgramJson(CJsonWriter& json, const char* key, const CBankSlots::Slot& slot) {
    if (!slot) {
        json.Null(key);
        return;
    }
    json.BeginObject(key)
        .Value("size", static_cast<long long>(slot->data.size()))
        .Value("attribute", slot->attribute)
        .Value("fingerprint", slot->Fingerprint())
        .EndObject();
}

// Slots are held as indexes and written as the numbers the user sees. The null key marks an array
// element, which has no name in JSON; an empty list gives an empty array and not a missing field.
void SlotListJson(CJsonWriter& json, const char* key, const std::vector<int32_t>& slots) {
    json.BeginArray(key);
    for (int32_t slot : slots)
        json.Value(nullptr, ShownSlotNumber(slot));
    json.EndArray();
}

// Fetches bank index `bank` into `slots` without keeping a copy; an empty bank
// gives empty slots. kExitDone, or the code with `error` set.
int FetchDrumBank(CDrumSession& session, CConsoleProgress& progress, int bank, CBankSlots& slots,
                  wxString& error) {
    // The folder object has to stay in scope to the end of the function, because the last
    // statement still reads the fetched archive from it.
    const File::TempFolder work;
    if (!work.created) {
        error = "Unable to create temp dir";
        return kExitFailed;
    }
    // A read to look at: its status names it, and the library has it as compared.
    const wxString fetched = work.path + wxFileName::GetPathSeparator() + "drum." + kBankExtension;
    CManager& manager = session.GetManager();
    // The session may be used for several reads, so the history is cleared on each call and does
    // not depend on what an earlier user of the manager set.
    manager.SetHistory(nullptr);
    manager.ReadBank(bank, fetched);
    const JobOutcome end = session.RunJob();
    ForgetJobTexts(progress);
    // Whatever the caller's object held is dropped before the result is looked at. The empty bank
    // then needs no further work, and after a failure no programs of an earlier read remain.
    slots = CBankSlots();
    if (end.result == JobResult::kEmptyBank)
        return kExitDone;
    if (!end.Completed()) {
        error = end.text.empty() ? wxString("Unknown error") : end.text;
        // The same sorting of results into exit codes as in ReportJob, but nothing is printed: the
        // message goes back through `error`, and the caller decides when to show it.
        return end.result == JobResult::kNoReply || end.result == JobResult::kPortGone
                   ? kExitNoReply
               : end.result == JobResult::kDrumBusy ? kExitDrumBusy
                                                    : kExitFailed;
    }
    return ReadBankSlots(fetched, slots, error) ? kExitDone : kExitFailed;
}

// One side of a diff: an archive, "history:ID" or "drum:BANK".
class CBankSource {
public:
    // Only references are kept, so both objects must outlive this one. One instance serves both
    // sides of a diff, which lets them share what has been opened.
    CBankSource(const Arguments& arguments_, CConsoleProgress& progress_)
        : arguments(arguments_), progress(progress_) {}

    // Reads `source` into `slots`; kExitDone, or the code with `error` set.
    int Load(const std::string& source, CBankSlots& slots, wxString& error) {
        // The prefixes are tested before the text is taken as a path. An archive whose own name
        // begins with "drum:" is therefore reached only through a path such as "./drum:1". `rest`
        // is used only after a match, when it holds what follows the prefix.
        const wxString text = FromArgument(source);
        wxString rest;
        if (text.StartsWith("history:", &rest))
            return LoadHistory(rest, slots, error);
        if (text.StartsWith("drum:", &rest))
            return LoadDrum(rest, slots, error);
        return ReadBankSlots(text, slots, error) ? kExitDone : kExitFailed;
    }

private:
    int LoadHistory(const wxString& idText, CBankSlots& slots, wxString& error) {
        long id = 0;
        // ToLong succeeds only if the whole text is a number, so "12x" and an empty ID are
        // refused. Zero and negative numbers are refused as well; 0 is the value that an outcome
        // uses for no entry. All of these are usage errors, while a well-formed number without an
        // entry is a failure.
        if (!idText.ToLong(&id) || id < 1) {
            error =
                "history:ID needs a number that 'bevra-bank history' lists, not '" + idText + "'";
            return kExitUsage;
        }
        // Opened at the first need and then kept, so comparing two history entries opens it once.
        // No drum is named, as entries are only read here.
        if (!history)
            history = OpenHistory();
        File::HistoryEntry entry;
        const File::HistoryResult found = history->Find(id, entry);
        if (found != File::HistoryResult::kOk) {
            error =
                wxString::Format("History entry %ld: %s", id, File::GetHistoryResultName(found));
            return kExitFailed;
        }
        return ReadBankSlots(history->PathOf(entry), slots, error) ? kExitDone : kExitFailed;
    }

    int LoadDrum(const wxString& bankText, CBankSlots& slots, wxString& error) {
        long bank = 0;
        // The range is tested on the long value before it is narrowed to 32 bits below; a huge
        // number is thus refused and cannot wrap round into a valid bank.
        if (!bankText.ToLong(&bank) || !Pexa::Bank::IsShownBankNumber(bank)) {
            error = "drum:BANK needs a bank from 1 to 8, not '" + bankText + "'";
            return kExitUsage;
        }
        // The connection is made for the first drum side and reused for the second: a diff of
        // "drum:1" and "drum:2" does one handshake and two reads. A diff without a drum side never
        // connects.
        if (!session) {
            session = MakeSession(progress, arguments);
            const ConnectOutcome connected = session->Connect(ChosenPorts(arguments));
            if (!connected.Accepted()) {
                // A session that was refused must not stay behind, because a set pointer means
                // connected to the next call. The error is read from `connected`, which is a
                // separate object and outlives the reset.
                session.reset();
                error = connected.error;
                return connected.ExitCode();
            }
        }
        return FetchDrumBank(*session, progress,
                             Pexa::Bank::BankIndexOfShown(static_cast<int32_t>(bank)), slots,
                             error);
    }

    const Arguments& arguments;
    CConsoleProgress& progress;
    std::unique_ptr<File::CBankHistory> history;
    std::unique_ptr<CDrumSession> session;
};

int RunShow(const Arguments& arguments) {
    const wxString file = FromArgument(arguments.file);
    CBankSlots slots;
    wxString error;
    if (!ReadBankSlots(file, slots, error))
        return Fail(kExitFailed, error);
    if (arguments.json) {
        CJsonWriter json;
        json.BeginObject().Value("file", file).Value("programs", slots.Count());
        // A bank without programs has no fingerprint to show, so JSON gets null and the text form
        // below prints "none".
        if (slots.Count() == 0)
            json.Null("fingerprint");
        else
            json.Value("fingerprint", slots.Fingerprint());
        json.BeginArray("slots");
        for (int32_t i = 0; i < CBankSlots::kSlots; ++i) {
            json.BeginObject().Value("slot", ShownSlotNumber(i));
            ProgramJson(json, "program", slots.At(i));
            // An empty slot counts as sendable, since nothing in it can be too large. The
            // emptiness test stands first because the slot may be dereferenced only when it holds
            // a program.
            json.Value("sendable", !slots.At(i) || !slots.At(i)->Oversized()).EndObject();
        }
        json.EndArray().EndObject();
        PrintJsonDocument(json);
        return kExitDone;
    }
    PrintLine("Bank archive: " + file);
    // The column widths must match the rows below: there six blanks and a value such as 0x12 fill
    // ten characters, the same as the one blank and nine-wide heading here. Trim removes the
    // blanks that padding the last column leaves at the end of the line.
    PrintLine(
        wxString::Format("%4s %5s %9s  %-11s", "Slot", "Size", "Attribute", "Fingerprint").Trim());
    for (int32_t i = 0; i < CBankSlots::kSlots; ++i) {
        const CBankSlots::Slot& slot = slots.At(i);
        if (!slot)
            PrintLine(wxString::Format("%4d %5s", ShownSlotNumber(i), "empty"));
        else
            PrintLine(wxString::Format("%4d %5zu      0x%02X  %-11s%s", ShownSlotNumber(i),
                                       slot->data.size(), static_cast<unsigned>(slot->attribute),
                                       slot->Fingerprint(),
                                       slot->Oversized() ? "too large to send" : "")
                          .Trim());
    }
    PrintLine(wxString::Format("%d programs, fingerprint %s", slots.Count(),
                               slots.Count() ? wxString(slots.Fingerprint()) : wxString("none")));
    return kExitDone;
}

int RunDiff(const Arguments& arguments, CConsoleProgress& progress) {
    CBankSource source(arguments, progress);
    CBankSlots left;
    CBankSlots right;
    wxString error;
    // The right side is loaded only if the left one succeeded, so a bad first argument is reported
    // without reading the second. `code` and `error` thus always describe the same, first failure.
    int code = source.Load(arguments.file, left, error);
    if (code == kExitDone)
        code = source.Load(arguments.other, right, error);
    if (code != kExitDone)
        return Fail(code, error);
    // Both sides are plain slot lists by now, whatever they came from. Differences are the result
    // of this command and no failure: the exit code is the done code whether the banks are equal
    // or not.
    const BankComparison comparison = CompareBankSlots(left, right);
    if (arguments.json) {
        CJsonWriter json;
        json.BeginObject().BeginArray("slots");
        for (int32_t i = 0; i < CBankSlots::kSlots; ++i) {
            json.BeginObject().Value("slot", ShownSlotNumber(i));
            ProgramJson(json, "left", left.At(i));
            ProgramJson(json, "right", right.At(i));
            json.Value("state", GetSlotStateName(comparison.states[i])).EndObject();
        }
        json.EndArray().BeginObject("summary");
        // The loop turns 0 up to kSlotStates - 1 into SlotState values and also indexes `counts`
        // with them, so the enumerators have to be numbered from 0 without gaps.
        for (int state = 0; state < kSlotStates; ++state)
            json.Value(GetSlotStateName(static_cast<SlotState>(state)), comparison.counts[state]);
        json.EndObject().EndObject();
        PrintJsonDocument(json);
        return kExitDone;
    }
    PrintLine("Left:  " + FromArgument(arguments.file));
    PrintLine("Right: " + FromArgument(arguments.other));
    // A program text such as "14 B 0x12 ab12cd34" takes 18 characters, so the 22-wide columns hold
    // sizes of up to six digits with a fingerprint of that length before the table shifts.
    PrintLine(wxString::Format("%4s  %-22s %-22s %s", "Slot", "Left", "Right", "State"));
    for (int32_t i = 0; i < CBankSlots::kSlots; ++i)
        PrintLine(wxString::Format("%4d  %-22s %-22s %s", ShownSlotNumber(i),
                                   ProgramText(left.At(i)), ProgramText(right.At(i)),
                                   GetSlotStateName(comparison.states[i])));
    PrintLine(ComparisonSummary(comparison));
    return kExitDone;
}

// Reads the bank that a Send of `file` would overwrite and shows what would change.
int RunSendPreview(const Arguments& arguments, CConsoleProgress& progress) {
    const wxString file = FromArgument(arguments.file);
    // Only an archive that Send Bank accepts has a preview worth showing.
    CBankArchiveCheck check;
    if (!check.Verify(file))
        return Fail(kExitFailed, check.GetErrorText());
    // A reference into `check`, which therefore has to stay alive until the preview has been made.
    const CBankSlots& sending = check.GetSlots();
    wxString error;
    const std::unique_ptr<CDrumSession> session = MakeSession(progress, arguments);
    const ConnectOutcome connected = session->Connect(ChosenPorts(arguments));
    if (!connected.Accepted())
        return Fail(connected.ExitCode(), connected.error);
    CBankSlots drum;
    // The connection is used for reading only: no SendBank is called on this path. A bank that is
    // empty on the drum comes back as empty slots and is previewed like any other.
    const int code = FetchDrumBank(*session, progress, arguments.bank, drum, error);
    if (code != kExitDone)
        return Fail(code, error);
    const SendPreview preview = PreviewSend(drum, sending);
    if (arguments.json) {
        CJsonWriter json;
        json.BeginObject().Value("file", file).Value("bank", ShownBankNumber(arguments.bank));
        // The counts are the sizes of the four lists written after them. Two lists have other
        // names in JSON than in the code: `added` is "new" and `kept` is "keep".
        json.BeginObject("summary")
            .Value("change", static_cast<long long>(preview.change.size()))
            .Value("same", static_cast<long long>(preview.same.size()))
            .Value("new", static_cast<long long>(preview.added.size()))
            .Value("keep", static_cast<long long>(preview.kept.size()))
            .EndObject();
        SlotListJson(json, "change", preview.change);
        SlotListJson(json, "same", preview.same);
        SlotListJson(json, "new", preview.added);
        SlotListJson(json, "keep", preview.kept);
        json.Value("writes", preview.WritesAnything()).EndObject();
        PrintJsonDocument(json);
    } else {
        PrintLine(SendPreviewText(preview, arguments.bank));
        PrintLine("(dry run: nothing was written)");
    }
    return kExitDone;
}

int RunSend(const Arguments& arguments, CConsoleProgress& progress) {
    // The dry run leaves before a session for sending exists, and with its own return, so the
    // options for history and verification below have no effect on it.
    if (arguments.dryRun)
        return RunSendPreview(arguments, progress);
    const wxString file = FromArgument(arguments.file);
    const std::unique_ptr<CDrumSession> session = MakeSession(progress, arguments);
    const ConnectOutcome connected = session->Connect(ChosenPorts(arguments));
    if (!connected.Accepted())
        return Fail(connected.ExitCode(), connected.error);
    const std::unique_ptr<File::CBankHistory> history = OpenHistory(&session->GetPorts());
    CManager& manager = session->GetManager();
    manager.SetHistory(arguments.noHistory ? nullptr : history.get());
    manager.SendBank(file, arguments.bank);
    const JobOutcome outcome = session->RunJob();
    // The failure text must come out before the hint, which refers to it. The outcome is kept in a
    // variable because both functions need it.
    const int sent = ReportJob(outcome, progress);
    if (sent != kExitDone)
        HintRestore(outcome);
    if (sent != kExitDone || !arguments.verify)
        return sent;
    // The check fetches the bank once more: that is no Get Bank of the user's.
    manager.SetHistory(nullptr);
    // An interrupt that arrives between the two jobs stops the check from starting. The bank has
    // been written by then; the failing exit code says only that it was not verified.
    if (GetInterrupts() > 0)
        return Fail(kExitFailed, "Verification cancelled");
    return VerifySent(*session, progress, file, arguments.bank);
}

int RunBackup(const Arguments& arguments, CConsoleProgress& progress) {
    // Reads the banks one after another over a single connection for as long as that works. A null
    // `session` is the state between two banks that says the last one failed, and the next round
    // then connects again. An interrupt, a cancelled job or a drum held by another job ends the
    // whole backup; other failures cost only their own bank.
    const wxString folder = FromArgument(arguments.folder);
    // With the full flag wxWidgets creates missing parent folders too. The folder is prepared
    // before the drum is contacted, so a bad path fails early.
    if (!wxFileName::DirExists(folder) &&
        !wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL))
        return Fail(kExitFailed, wxString::Format("Unable to create folder %s", folder));
    // Taken once and kept for the reconnects in the loop, so every bank is asked for over the same
    // requested ports.
    const PortNames ports = ChosenPorts(arguments);
    std::unique_ptr<CDrumSession> session = MakeSession(progress, arguments);
    const ConnectOutcome connected = session->Connect(ports);
    if (!connected.Accepted())
        return Fail(connected.ExitCode(), connected.error);

    const std::unique_ptr<File::CBankHistory> history = OpenHistory();
    int saved = 0;
    int empty = 0;
    int failed = 0;
    // A failed bank does not end the backup: the others are still worth having.
    const auto failBank = [&failed](int bank, const wxString& reason) {
        WarnLine(wxString::Format("Bank %d: %s", ShownBankNumber(bank), reason));
        ++failed;
    };
    for (int bank = 0; bank < Pexa::Bank::kBankCount; ++bank) {
        // Checked before each bank, so no new transfer starts after an interrupt. Archives already
        // written stay in the folder, and the summary line is not printed.
        if (GetInterrupts() > 0)
            return Fail(kExitFailed, "Backup cancelled");
        if (!session) {
            // The last bank failed: its drum handler may still wait for an answer,
            // so the next bank starts over with a new handshake.
            session = MakeSession(progress, arguments);
            const ConnectOutcome reconnected = session->Connect(ports);
            // Another job took the drum meanwhile: as when it held it at the start.
            if (reconnected.result == ConnectResult::kDrumBusy)
                return Fail(reconnected.ExitCode(), reconnected.error);
            if (!reconnected.Accepted()) {
                // The refused session is dropped so that the next bank tries a new one. If reading
                // bank 3 fails and the reconnect for bank 4 does too, both count as failed and
                // bank 5 gets another attempt.
                session.reset();
                failBank(bank, reconnected.error);
                continue;
            }
        }
        const wxString name = wxString::Format("Bank %d.%s", ShownBankNumber(bank), kBankExtension);
        const wxString path = folder + wxFileName::GetPathSeparator() + name;
        CManager& manager = session->GetManager();
        // Set again for each bank because the session may have been replaced since the last one,
        // and the entry should name the ports of the session that really read it.
        history->SetDrum(session->GetPorts().input, session->GetPorts().output);
        manager.SetHistory(history.get());
        manager.GetBank(bank, path);
        const JobOutcome end = session->RunJob();
        // The outcome is printed here and not through ReportJob, whose exit code would stand for
        // one bank only; the code of a backup comes from the counters at the end.
        if (end.Completed()) {
            ForgetJobTexts(progress);
            PrintWarnings(end);
            PrintLine(end.text);
            ++saved;
        } else if (end.result == JobResult::kEmptyBank) {
            // An empty bank is an expected result and gets its own counter. A file left by an
            // earlier backup is not deleted, and the message says so, because it could be mistaken
            // for the present content of the bank.
            ForgetJobTexts(progress);
            PrintLine(
                wxString::Format("Bank %d is empty: no archive written", ShownBankNumber(bank)) +
                (wxFileName::FileExists(path) ? wxString(" (the older " + name + " stays)")
                                              : wxString()));
            ++empty;
        } else if (end.result == JobResult::kCancelled || end.result == JobResult::kDrumBusy) {
            // These two results concern the whole run and not one bank, so trying the next bank
            // would make no sense and the job's own exit code is returned.
            return ReportJob(end, progress);
        } else {
            ForgetJobTexts(progress);
            failBank(bank, end.reason);
            // Leaves the pointer null, which is what makes the next round build a new session.
            // After the last bank there is no next round and the reset has no further effect.
            session.reset();
        }
    }
    PrintLine(wxString::Format("Backup into %s: %d saved, %d empty, %d failed.", folder, saved,
                               empty, failed));
    // Each bank that reaches the end of its round has raised exactly one counter, so the three add
    // up to the number of banks, for example 6 saved, 1 empty and 1 failed out of 8. A single
    // failed bank is enough for the failing code; empty ones are not.
    return failed == 0 ? kExitDone : kExitNoReply;
}

// --- inspect, verify -----------------------------------------------------

wxString SlotOf(const ProgramFile& program) {
    // A slot index outside the valid range is shown raw and marked as bad, since converting it
    // would give a number that looks like a real slot.
    const int32_t slot = program.info.GetSlot();
    return Pexa::Bank::IsSlot(slot) ? wxString::Format("%d", ShownSlotNumber(slot))
                                    : wxString::Format("bad (%d)", slot);
}

wxString ChecksumOf(const ProgramFile& program) {
    // Shows whatever error reading the program file gave, not only a checksum mismatch. Callers
    // use the slot, size and attribute only when this would be "ok".
    return program.error == File::ErrorCode::kSuccess
               ? wxString("ok")
               : wxString(File::GetErrorString(program.error));
}

// The fields inspect and verify both open their JSON object with.
void BeginArchiveJson(CJsonWriter& json, const wxString& file, const ArchiveReport& report) {
    // Leaves the object open: the caller adds its own fields and must close it with EndObject
    // before printing. "error" is always present and null for an accepted archive, so readers can
    // rely on the field.
    json.BeginObject().Value("file", file).Value("accepted", report.accepted);
    if (report.accepted)
        json.Null("error");
    else
        json.Value("error", report.error);
    json.BeginArray("warnings");
    for (const wxString& warning : report.warnings)
        json.Value(nullptr, warning);
    json.EndArray();
}

// The end of inspect and verify as text: the warnings, then the refusal.
int EndArchiveReport(const ArchiveReport& report, bool json) {
    // In JSON mode the warnings are already in the document and are not repeated. The refusal goes
    // to stderr in both modes, apart from the document on stdout.
    if (!json)
        for (const wxString& warning : report.warnings)
            WarnLine(warning);
    return report.accepted ? kExitDone : Fail(kExitFailed, report.error);
}

int RunInspect(const Arguments& arguments) {
    const wxString file = FromArgument(arguments.file);
    const ArchiveReport report = InspectArchive(file);
    if (arguments.json) {
        CJsonWriter json;
        BeginArchiveJson(json, file, report);
        json.BeginArray("programs");
        for (const ArchiveEntry& entry : report.entries) {
            const ProgramFile& program = entry.program;
            json.BeginObject().Value("file", entry.name);
            // The header of a program that could not be read has no meaningful values, so its
            // fields are written as null and not as zeros.
            if (program.error == File::ErrorCode::kSuccess) {
                const int32_t slot = program.info.GetSlot();
                // "slot" is the number the user sees and becomes null when the index is out of
                // range, while "slot_index" keeps the index as found in the file, so a bad value
                // can still be looked at.
                if (Pexa::Bank::IsSlot(slot))
                    json.Value("slot", ShownSlotNumber(slot));
                else
                    json.Null("slot");
                json.Value("slot_index", slot)
                    .Value("size", static_cast<long long>(program.data.size()))
                    .Value("attribute", program.info.GetAttribute());
            } else {
                json.Null("slot").Null("slot_index").Null("size").Null("attribute");
            }
            json.Value("checksum", ChecksumOf(program)).EndObject();
        }
        json.EndArray().EndObject();
        PrintJsonDocument(json);
    } else {
        PrintLine("Bank archive: " + file);
        if (!report.entries.empty())
            PrintLine(wxString::Format("%-24s %8s %5s %9s  %s", "File", "Slot", "Size", "Attribute",
                                       "Checksum"));
        for (const ArchiveEntry& entry : report.entries) {
            const ProgramFile& program = entry.program;
            if (program.error == File::ErrorCode::kSuccess)
                PrintLine(wxString::Format("%-24s %8s %5zu      0x%02X  %s", entry.name,
                                           SlotOf(program), program.data.size(),
                                           static_cast<unsigned>(program.info.GetAttribute()),
                                           ChecksumOf(program)));
            else
                PrintLine(wxString::Format("%-24s %8s %5s %9s  %s", entry.name, "-", "-", "-",
                                           ChecksumOf(program)));
        }
        // Only the positive verdict is printed here. For a refused archive the table ends without
        // one, and EndArchiveReport gives the reason on stderr.
        if (report.accepted)
            PrintLine(wxString::Format("%zu programs; Send Bank would accept this archive.",
                                       report.entries.size()));
    }
    return EndArchiveReport(report, arguments.json);
}

int RunVerify(const Arguments& arguments) {
    const wxString file = FromArgument(arguments.file);
    const ArchiveReport report = InspectArchive(file);
    if (arguments.json) {
        CJsonWriter json;
        BeginArchiveJson(json, file, report);
        json.Value("programs", static_cast<long long>(report.entries.size())).EndObject();
        PrintJsonDocument(json);
    } else if (report.accepted) {
        // For a refused archive nothing goes to stdout in text mode; the reason and the exit code
        // come from the shared ending below.
        PrintLine(wxString::Format("%s: Send Bank would accept it (%zu programs).", file,
                                   report.entries.size()));
    }
    return EndArchiveReport(report, arguments.json);
}

// --- history, restore ----------------------------------------------------

int RunHistory(const Arguments& arguments) {
    const std::unique_ptr<File::CBankHistory> history = OpenHistory();
    std::vector<File::HistoryEntry> entries;
    const File::HistoryResult result = history->List(entries);
    // A result other than success counts as a failure only when there is nothing to show. If some
    // entries were read, they are listed and the command ends normally.
    if (result != File::HistoryResult::kOk && entries.empty())
        return Fail(kExitFailed, File::GetHistoryResultName(result));
    if (arguments.json) {
        CJsonWriter json;
        json.BeginObject().Value("folder", history->GetFolder()).BeginArray("entries");
        for (const File::HistoryEntry& entry : entries) {
            json.BeginObject()
                .Value("id", static_cast<long long>(entry.id))
                .Value("time", entry.time.Format("%Y-%m-%dT%H:%M:%S"))
                .Value("bank", ShownBankNumber(entry.bank))
                .Value("kind", File::GetHistoryKindName(entry.kind))
                .Value("programs", entry.programs)
                .Value("source", entry.source)
                .Value("damaged", entry.damaged);
            // The drum is null only when both port names are missing; with one of them known, the
            // object is written and the other name is an empty string.
            if (entry.drumIn.empty() && entry.drumOut.empty())
                json.Null("drum");
            else
                json.BeginObject("drum")
                    .Value("in", entry.drumIn)
                    .Value("out", entry.drumOut)
                    .EndObject();
            json.Value("file", history->PathOf(entry)).EndObject();
        }
        json.EndArray().EndObject();
        PrintJsonDocument(json);
        return kExitDone;
    }
    PrintLine("Bank history: " + history->GetFolder());
    // A history without entries is a normal state and ends with the done code. The JSON form above
    // says the same with an empty array.
    if (entries.empty()) {
        PrintLine("No banks kept yet.");
        return kExitDone;
    }
    PrintLine(wxString::Format("%5s  %-19s  %-6s  %-14s  %8s  %s", "ID", "Time", "Bank", "Kind",
                               "Programs", "Drum"));
    // A damaged entry shows that word in place of its number of programs, but keeps its row and
    // ID. "Bank" with a one-digit number is six characters wide, which fits the heading of that
    // column.
    for (const File::HistoryEntry& entry : entries)
        PrintLine(wxString::Format(
            "%5ld  %-19s  Bank %d  %-14s  %8s  %s", entry.id,
            entry.time.Format("%Y-%m-%d %H:%M:%S"), ShownBankNumber(entry.bank),
            File::GetHistoryKindName(entry.kind),
            entry.damaged ? wxString("damaged") : wxString::Format("%d", entry.programs),
            File::HistoryDrumText(entry)));
    PrintLine("('bevra-bank restore ID' sends one back into its bank)");
    return kExitDone;
}

int RunRestore(const Arguments& arguments, CConsoleProgress& progress) {
    // The entry is looked up before the drum is contacted, so an unknown ID fails without a
    // handshake. The history is opened without a drum for that reason, and the names are added
    // after connecting, for the entries that this restore may add.
    const std::unique_ptr<File::CBankHistory> history = OpenHistory();
    File::HistoryEntry entry;
    const File::HistoryResult found = history->Find(arguments.id, entry);
    if (found != File::HistoryResult::kOk)
        return Fail(kExitFailed, wxString::Format("Unable to restore entry %ld: %s", arguments.id,
                                                  File::GetHistoryResultName(found)));
    const std::unique_ptr<CDrumSession> session = MakeSession(progress, arguments);
    const ConnectOutcome connected = session->Connect(ChosenPorts(arguments));
    if (!connected.Accepted())
        return Fail(connected.ExitCode(), connected.error);
    CManager& manager = session->GetManager();
    history->SetDrum(session->GetPorts().input, session->GetPorts().output);
    manager.SetHistory(history.get());
    // When RestoreBank returns false there is no job to wait for, so RunJob is skipped and the
    // outcome is taken from the manager directly. That path gives no restore hint.
    if (!manager.RestoreBank(arguments.id))
        return ReportJob(manager.GetOutcome(), progress);
    const JobOutcome outcome = session->RunJob();
    const int restored = ReportJob(outcome, progress);
    if (restored != kExitDone)
        HintRestore(outcome);
    return restored;
}

} // namespace

// The only function here that other code can call. Commands that take no progress object work
// without a drum session. Verify is the check of an archive file, not to be confused with the
// verify option of send, which reads the bank back. With no command chosen, control falls out of
// the switch to the usage code, and a new Command needs its own case to avoid the same end.
int RunCommand(const Arguments& arguments, CConsoleProgress& progress) {
    switch (arguments.command) {
    case Command::kPorts:
        return RunPorts(arguments);
    case Command::kPing:
        return RunPing(arguments, progress);
    case Command::kGet:
        return RunGet(arguments, progress);
    case Command::kSend:
        return RunSend(arguments, progress);
    case Command::kBackup:
        return RunBackup(arguments, progress);
    case Command::kInspect:
        return RunInspect(arguments);
    case Command::kVerify:
        return RunVerify(arguments);
    case Command::kHistory:
        return RunHistory(arguments);
    case Command::kRestore:
        return RunRestore(arguments, progress);
    case Command::kShow:
        return RunShow(arguments);
    case Command::kDiff:
        return RunDiff(arguments, progress);
    case Command::kLibrary:
        return RunLibraryCommand(arguments, progress);
    case Command::kNone:
        break;
    }
    return kExitUsage;
}

} // namespace Cli
