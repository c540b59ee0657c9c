/*
 * Carries out a parsed library command and returns the exit code of the tool. RunLibraryCommand
 * picks one Run function, which opens the library, works through CLibrary and prints its outcome
 * as text or, for some commands, JSON. A program named by fingerprint is first resolved to a
 * single row by FindOne; after that its row id is what counts. Failures are told where they are
 * found, so the functions above just pass the code on. The arguments must have come through
 * ParseLibraryArguments, whose operand checks are relied on here.
 */
#include "cli/library_commands.h"

#include <algorithm>
#include <memory>
#include <wx/filename.h>

#include "cli/console_progress.h"
#include "cli/console_text.h"
#include "cli/event_loop.h"
#include "file/json.h"
#include "library/library.h"
#include "library/library_import.h"
#include "manager/bank_check.h"
#include "manager/bank_slots.h"
#include "pexa/bank/bank_numbers.h"

namespace Cli {

using File::CJsonWriter;
using Library::CLibrary;
using Library::LibraryResult;
using Library::ProgramRow;
using Pexa::Bank::ShownBankNumber;
using Pexa::Bank::ShownSlotNumber;

namespace {

// The JSON times carry seconds and a "T" but no time zone; the times shown to people stop at the
// minute.
const char kTimeFormat[] = "%Y-%m-%dT%H:%M:%S";
const char kShownTimeFormat[] = "%Y-%m-%d %H:%M";

// Hands the code back so that a caller can tell the failure and leave in one return statement.
int Fail(int code, const wxString& text) {
    WarnLine(text);
    return code;
}

// For failures of the library itself: the text names the library file and the result, not the
// program or command concerned.
int FailWith(const CLibrary& library, LibraryResult result) {
    return Fail(kExitFailed, wxString::Format("%s: %s", library.GetPath(),
                                              Library::GetLibraryResultName(result)));
}

// The library the window uses; nullptr after telling why it cannot be used. A
// damaged file set aside is told as a warning: the command goes on.
std::unique_ptr<CLibrary> OpenLibrary() {
    Library::OpenReport report;
    std::unique_ptr<CLibrary> library = CLibrary::Open(Library::DefaultLibraryPath(), report);
    if (!report.notice.empty())
        WarnLine(report.notice);
    if (!library)
        WarnLine(report.text);
    return library;
}

// At least two hex digits, so 12 becomes 0x0C. The cast is there because %X expects an unsigned
// value.
wxString Attribute(int32_t attribute) {
    return wxString::Format("0x%02X", static_cast<unsigned>(attribute));
}

wxString DrumPlaceText(const Library::DrumPlace& place) {
    return wxString::Format("Bank %d slot %d", ShownBankNumber(place.bank),
                            ShownSlotNumber(place.slot));
}

// Keeps the order given: "a" and "b" become "a, b". No texts give an empty string, so callers that
// add brackets test for an empty list first.
wxString Joined(const std::vector<wxString>& texts) {
    wxString joined;
    for (const wxString& text : texts)
        joined += (joined.empty() ? "" : ", ") + text;
    return joined;
}

// Adds a member to the object the caller has open. The array is written even when there are no
// places, so a reader can count on finding the key.
void DrumPlacesJson(CJsonWriter& json, const char* key,
                    const std::vector<Library::DrumPlace>& places) {
    json.BeginArray(key);
    for (const Library::DrumPlace& place : places)
        json.BeginObject()
            .Value("drum", place.drum)
            .Value("bank", ShownBankNumber(place.bank))
            .Value("slot", ShownSlotNumber(place.slot))
            .Value("time", place.time.Format(kTimeFormat))
            .Value("kind", Library::GetDrumSlotKindName(place.kind))
            .EndObject();
    json.EndArray();
}

// A program P of the JSON, as the documentation lists its members.
void ProgramJson(CJsonWriter& json, const char* key, const ProgramRow& row) {
    // `key` is null when the program is an element of an array. The casts pick the long long
    // overload of Value: a size_t, for one, converts equally well to long long, int and bool, and
    // the call would be ambiguous.
    json.BeginObject(key)
        .Value("fingerprint", row.fingerprint)
        .Value("sha256", row.dataSha256)
        .Value("digest", row.digest)
        .Value("size", static_cast<long long>(row.size))
        .Value("attribute", row.attribute)
        .Value("name", row.name)
        .Value("notes", row.notes);
    json.BeginArray("tags");
    for (const wxString& tag : row.tags)
        json.Value(nullptr, tag);
    json.EndArray();
    DrumPlacesJson(json, "on_drum", row.onDrum);
    json.Value("files", static_cast<long long>(row.files))
        .Value("history_entries", static_cast<long long>(row.history))
        .EndObject();
}

// The shortest argument that names `row` alone among `candidates`.
wxString ArgumentFor(const ProgramRow& row, const std::vector<ProgramRow>& candidates) {
    // Tries 8 digits, then 9, up to the whole hash. If two candidates start with ab12cd345 and
    // ab12cd347, 8 digits fit both and the 9th settles it, so the first gets "ab12cd345".
    for (size_t digits = 8; digits <= row.dataSha256.size(); ++digits) {
        const std::string prefix = row.dataSha256.substr(0, digits);
        const bool alone = std::none_of(
            candidates.begin(), candidates.end(), [&row, &prefix](const ProgramRow& other) {
                // The row is itself among the candidates and would match each of its own prefixes,
                // so it is left out by id.
                return other.id != row.id && other.dataSha256.rfind(prefix, 0) == 0;
            });
        if (alone)
            return prefix;
    }
    // Programs with the same data have the same hash, so no length tells them apart. The attribute
    // is added in hex instead: 18 becomes "@12".
    return wxString::Format("%s@%02x", row.fingerprint, static_cast<unsigned>(row.attribute));
}

// The one program `text` names; kExitDone, or the failure told.
int FindOne(CLibrary& library, const std::string& text, ProgramRow& row) {
    std::vector<ProgramRow> candidates;
    const LibraryResult result = library.FindProgram(text, row, &candidates);
    // Not found and ambiguous get messages of their own, because the user can act on them; other
    // failures are told by the name of the result.
    if (result == LibraryResult::kNotFound)
        return Fail(kExitFailed,
                    wxString::Format("No program with fingerprint %s in the library", text));
    if (result == LibraryResult::kAmbiguous) {
        wxString message = wxString::Format("Fingerprint %s fits %zu programs; give one of:", text,
                                            candidates.size());
        // Each line starts with an argument that can be typed in place of the ambiguous one.
        for (const ProgramRow& candidate : candidates)
            message +=
                wxString::Format("\n  %-20s %lld B %s %s", ArgumentFor(candidate, candidates),
                                 static_cast<long long>(candidate.size),
                                 Attribute(candidate.attribute), candidate.name);
        return Fail(kExitFailed, message);
    }
    if (result != LibraryResult::kOk)
        return FailWith(library, result);
    return kExitDone;
}

// The library opened and the one program the command names in it; kExitDone,
// or the failure told.
int OpenAndFind(const Arguments& arguments, std::unique_ptr<CLibrary>& library, ProgramRow& row) {
    // The library goes out through the reference because the caller still needs it open to work
    // with the row found.
    library = OpenLibrary();
    // OpenLibrary has already told the reason, so nothing is printed here.
    if (!library)
        return kExitFailed;
    return FindOne(*library, arguments.library.fingerprint, row);
}

// --- import --------------------------------------------------------------

class CImportProgress : public Library::IImportProgress {
public:
    // The progress display belongs to the import for as long as this object lives: begun here and
    // taken down by the destructor, whichever way the scope is left. Just a reference is kept, so
    // the console must outlive it.
    explicit CImportProgress(CConsoleProgress& console) : progress(console) {
        progress.BeginTransfer();
        progress.SetStatus("Importing into the program library...");
    }
    ~CImportProgress() override {
        progress.EndTransfer();
        progress.TakeStatus();
    }

    bool OnImportFile(size_t done, size_t total, const wxString&) override {
        // An empty import counts as complete, which also avoids dividing by zero. The float comes
        // first so that the division is not an integer one: 3 of 12 files gives 25.
        progress.SetProgress(total ? 100.0f * done / total : 100.0f);
        // False asks for the import to stop. The count of interrupts is not reset, so a Ctrl+C
        // from before the import gives false at the first file too.
        return GetInterrupts() == 0;
    }

private:
    CConsoleProgress& progress;
};

int RunImport(const Arguments& arguments, CConsoleProgress& progress) {
    const std::unique_ptr<CLibrary> library = OpenLibrary();
    if (!library)
        return kExitFailed;
    std::vector<wxString> paths;
    for (const std::string& path : arguments.library.paths)
        paths.push_back(FromArgument(path));
    Library::ImportReport report;
    LibraryResult result;
    {
        // The block ends the progress display before any result is printed, so that status and
        // output do not mix.
        CImportProgress shown(progress);
        result = Library::ImportBankFiles(*library, paths, &shown, report);
    }
    // The report is printed before `result` is looked at, so an import that was cancelled or
    // failed still tells what it had counted.
    if (arguments.json) {
        CJsonWriter json;
        json.BeginObject()
            .Value("library", library->GetPath())
            .Value("files", static_cast<long long>(report.files))
            .Value("new", report.programs.added)
            .Value("known", report.programs.known);
        json.BeginArray("damaged");
        for (const Library::DamagedFile& damaged : report.damaged)
            json.BeginObject()
                .Value("file", damaged.path)
                .Value("reason", damaged.reason)
                .EndObject();
        json.EndArray().BeginArray("missing");
        for (const wxString& missing : report.missing)
            json.Value(nullptr, missing);
        json.EndArray().Value("cancelled", report.cancelled).EndObject();
        PrintJsonDocument(json);
    } else {
        // Damaged and missing files are warnings here, while the JSON carries them as members and
        // gives no warning for them.
        for (const Library::DamagedFile& damaged : report.damaged)
            WarnLine(damaged.path + ": " + damaged.reason);
        for (const wxString& missing : report.missing)
            WarnLine(wxString::Format("%s does not exist", missing));
        PrintLine(wxString::Format(
            "Imported %zu bank files: %d new programs, %d already in the library%s.", report.files,
            report.programs.added, report.programs.known,
            report.damaged.empty()
                ? wxString()
                : wxString::Format(", %zu damaged files passed over", report.damaged.size())));
    }
    if (result == LibraryResult::kCancelled)
        return Fail(kExitFailed, "Import cancelled");
    if (result != LibraryResult::kOk)
        return FailWith(*library, result);
    // A path that does not exist makes the command fail even though the others were imported.
    // Damaged files do not: they are told and passed over.
    return report.missing.empty() ? kExitDone : kExitFailed;
}

// --- list, where ---------------------------------------------------------

int RunList(const Arguments& arguments) {
    const std::unique_ptr<CLibrary> library = OpenLibrary();
    if (!library)
        return kExitFailed;
    const LibraryArguments& options = arguments.library;
    Library::ProgramFilter filter;
    filter.search = FromArgument(options.search);
    filter.tag = FromArgument(options.tag);
    // The order of the two tests does not matter, as the parser refuses both options together.
    filter.drum = options.onDrum      ? Library::ProgramFilter::Drum::kOnDrum
                  : options.notOnDrum ? Library::ProgramFilter::Drum::kNotOnDrum
                                      : Library::ProgramFilter::Drum::kAny;
    std::vector<ProgramRow> rows;
    const LibraryResult result =
        library->ListPrograms(filter, Library::ProgramOrder::kName, 0, INT64_MAX, rows);
    if (result != LibraryResult::kOk)
        return FailWith(*library, result);
    // Stands before the test for no rows, so that a search without a match still prints a whole
    // document, with count 0 and an empty array.
    if (arguments.json) {
        CJsonWriter json;
        json.BeginObject()
            .Value("library", library->GetPath())
            .Value("count", static_cast<long long>(rows.size()))
            .BeginArray("programs");
        for (const ProgramRow& row : rows)
            ProgramJson(json, nullptr, row);
        json.EndArray().EndObject();
        PrintJsonDocument(json);
        return kExitDone;
    }
    // Finding nothing is an answer and not a failure, so the exit code is that of success.
    if (rows.empty()) {
        PrintLine("No programs found.");
        return kExitDone;
    }
    // The widths have to match those of the rows below. Size is 7 wide here because a row prints 5
    // digits and " B".
    PrintLine(wxString::Format("%-11s %7s %5s  %-20s %5s %7s  %s", "Fingerprint", "Size", "Attr",
                               "On the drum", "Files", "History", "Name [tags]"));
    for (const ProgramRow& row : rows) {
        wxString drum = "-";
        // Shows the first place and counts the rest: a program in three slots gets the first one
        // followed by " +2". Without a place the column holds "-".
        if (!row.onDrum.empty())
            drum = DrumPlaceText(row.onDrum.front()) +
                   (row.onDrum.size() > 1 ? wxString::Format(" +%zu", row.onDrum.size() - 1)
                                          : wxString());
        wxString name = row.name;
        // The tags follow the name in brackets; without a name the leading space is dropped too,
        // so the column starts with the bracket.
        if (!row.tags.empty())
            name += (name.empty() ? "[" : " [") + Joined(row.tags) + "]";
        PrintLine(wxString::Format("%-11s %5lld B %5s  %-20s %5lld %7lld  %s", row.fingerprint,
                                   static_cast<long long>(row.size), Attribute(row.attribute), drum,
                                   static_cast<long long>(row.files),
                                   static_cast<long long>(row.history), name));
    }
    PrintLine(wxString::Format("%zu program%s", rows.size(), rows.size() == 1 ? "" : "s"));
    return kExitDone;
}

int RunWhere(const Arguments& arguments) {
    std::unique_ptr<CLibrary> library;
    ProgramRow row;
    const int found = OpenAndFind(arguments, library, row);
    if (found != kExitDone)
        return found;
    Library::ProgramPlaces places;
    // Asks by row id, since a fingerprint may fit several programs.
    const LibraryResult result = library->GetPlaces(row.id, places);
    if (result != LibraryResult::kOk)
        return FailWith(*library, result);
    if (arguments.json) {
        CJsonWriter json;
        // Two members called "files" and two called "history"-like must not be confused: inside
        // "program" there are counts, while "files" and "history" beside it are arrays with the
        // places themselves.
        json.BeginObject();
        ProgramJson(json, "program", row);
        DrumPlacesJson(json, "drum", places.drum);
        json.BeginArray("files");
        for (const Library::FilePlace& place : places.files)
            json.BeginObject()
                .Value("file", place.path)
                .Value("slot", ShownSlotNumber(place.slot))
                .Value("seen", place.seen.Format(kTimeFormat))
                .EndObject();
        json.EndArray().BeginArray("history");
        for (const Library::HistoryPlace& place : places.history)
            json.BeginObject()
                .Value("id", static_cast<long long>(place.entry))
                .Value("slot", ShownSlotNumber(place.slot))
                .EndObject();
        json.EndArray().EndObject();
        PrintJsonDocument(json);
        return kExitDone;
    }
    // Name and tags bring their own leading spaces, so a part that is absent leaves no gap behind.
    PrintLine(wxString::Format("%s  %lld B %s%s%s", row.fingerprint,
                               static_cast<long long>(row.size), Attribute(row.attribute),
                               row.name.empty() ? wxString() : "  \"" + row.name + "\"",
                               row.tags.empty() ? wxString() : "  [" + Joined(row.tags) + "]"));
    if (!row.notes.empty())
        PrintLine("Notes: " + row.notes);
    // A program can be held in the library without occurring in a single place; this line keeps
    // the answer from ending without a word about places.
    if (places.drum.empty() && places.files.empty() && places.history.empty())
        PrintLine("Seen nowhere now.");
    for (const Library::DrumPlace& place : places.drum)
        PrintLine(wxString::Format("On the drum: %s, %s (%s %s)", place.drum, DrumPlaceText(place),
                                   Library::GetDrumSlotKindName(place.kind),
                                   place.time.Format(kShownTimeFormat)));
    for (const Library::FilePlace& place : places.files)
        PrintLine(wxString::Format("File: %s, slot %d", place.path, ShownSlotNumber(place.slot)));
    for (const Library::HistoryPlace& place : places.history)
        PrintLine(wxString::Format("History entry %ld, slot %d", place.entry,
                                   ShownSlotNumber(place.slot)));
    return kExitDone;
}

// --- name, tag -----------------------------------------------------------

int RunName(const Arguments& arguments) {
    std::unique_ptr<CLibrary> library;
    ProgramRow row;
    const int found = OpenAndFind(arguments, library, row);
    if (found != kExitDone)
        return found;
    // An empty name is passed on like any other: this is how a name is taken away.
    const LibraryResult result = library->SetName(row.id, FromArgument(arguments.library.name));
    if (result != LibraryResult::kOk)
        return FailWith(*library, result);
    // Reads the row again, so the message shows the name as the library holds it and not as it was
    // typed.
    library->GetRow(row.id, row);
    PrintLine(row.name.empty()
                  ? wxString::Format("%s has no name now.", row.fingerprint)
                  : wxString::Format("%s is named \"%s\".", row.fingerprint, row.name));
    return kExitDone;
}

int RunTag(const Arguments& arguments) {
    std::unique_ptr<CLibrary> library;
    ProgramRow row;
    const int found = OpenAndFind(arguments, library, row);
    if (found != kExitDone)
        return found;
    std::vector<wxString> tags;
    for (const std::string& tag : arguments.library.tags)
        tags.push_back(FromArgument(tag));
    const LibraryResult result = library->AddTags(row.id, tags);
    if (result != LibraryResult::kOk)
        return FailWith(*library, result);
    // Reads the row again, so the line lists the tags the library now holds for the program and
    // not just those given in this command.
    library->GetRow(row.id, row);
    PrintLine(wxString::Format("%s has the tags: %s", row.fingerprint, Joined(row.tags)));
    return kExitDone;
}

// --- bank ----------------------------------------------------------------

int RunBank(const Arguments& arguments) {
    wxFileName target(FromArgument(arguments.library.file));
    // As Get Bank does: a name without extension gets the bank file's.
    if (!target.HasExt())
        target.SetExt(Pexa::Bank::kBankExtension);
    const wxString file = target.GetFullPath();
    // "out/set" needs the folder "out", while a plain "set" has an empty path and means the
    // current folder. The check stands before the library is opened, so a wrong folder ends the
    // command early.
    if (!target.GetPath().empty() && !wxFileName::DirExists(target.GetPath()))
        return Fail(kExitFailed, wxString::Format("Folder %s does not exist", target.GetPath()));
    const std::unique_ptr<CLibrary> library = OpenLibrary();
    if (!library)
        return kExitFailed;
    CBankSlots bank;
    // Held back until the file is written, so that a command that fails halfway tells just its
    // error.
    std::vector<wxString> warnings;
    int32_t slot = 0;
    for (const std::string& fingerprint : arguments.library.fingerprints) {
        ProgramRow row;
        // One fingerprint that cannot be resolved ends the command. Nothing has been written by
        // then, as the programs are first gathered in `bank`.
        const int found = FindOne(*library, fingerprint, row);
        if (found != kExitDone)
            return found;
        SlotProgram program;
        const LibraryResult result = library->GetProgram(row.id, program);
        if (result != LibraryResult::kOk)
            return FailWith(*library, result);
        // Has to come before Set, which is handed the program by std::move; its data must not be
        // read after that.
        if (program.Oversized())
            warnings.push_back(OversizedProgramText(slot, program.data.size()));
        // Slots count from 0 here and are filled without gaps in the order of the arguments.
        bank.Set(slot++, std::move(program));
    }
    wxString error;
    if (!WriteBankSlots(bank, file, error))
        return Fail(kExitFailed, error);
    for (const wxString& warning : warnings)
        WarnLine(warning);
    // After the loop `slot` is both the number of programs and the last slot as shown: three
    // programs went to 0, 1 and 2, and the line says 3 programs in slots 1 to 3.
    PrintLine(wxString::Format("Bank file %s written with %d programs in slots 1 to %d.", file,
                               slot, slot));
    return kExitDone;
}

} // namespace

// `progress` goes to import alone; the other commands print their result without a progress
// display.
int RunLibraryCommand(const Arguments& arguments, CConsoleProgress& progress) {
    switch (arguments.library.command) {
    case LibraryCommand::kImport:
        return RunImport(arguments, progress);
    case LibraryCommand::kList:
        return RunList(arguments);
    case LibraryCommand::kWhere:
        return RunWhere(arguments);
    case LibraryCommand::kName:
        return RunName(arguments);
    case LibraryCommand::kTag:
        return RunTag(arguments);
    case LibraryCommand::kBank:
        return RunBank(arguments);
    // No subcommand was parsed, as after a bare "library --help". Nothing is run, and the answer
    // is the usage code.
    case LibraryCommand::kNone:
        break;
    }
    return kExitUsage;
}

} // namespace Cli
