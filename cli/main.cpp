// bevra-bank: the bank jobs of Bevra Manager from the command line, on the same
// engine, bank manager and settings as the window.
#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/log.h>

#include "bevra_version.h"
#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/console_progress.h"
#include "cli/event_loop.h"
#include "harl/app/settings_store.h"

#ifdef __WINDOWS__
#include <windows.h>

#include <shellapi.h> // needs <windows.h> first
#endif

namespace {

// The window's settings: its MIDI setup chooses the ports that the tool uses.
const char kSettingsApplication[] = "Bevra Manager";

// The arguments after the program's name. Windows hands `argv` over in the ANSI
// code page, which loses file names outside it: there they come from the wide
// command line, in UTF-8.
std::vector<std::string> ArgumentsOf(int argc, char** argv) {
#ifdef __WINDOWS__
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide) {
        std::vector<std::string> arguments;
        for (int i = 1; i < count; ++i)
            arguments.push_back(wxString(wide[i]).utf8_string());
        ::LocalFree(wide);
        return arguments;
    }
#endif
    return std::vector<std::string>(argv + 1, argv + argc);
}

} // namespace

int main(int argc, char** argv) {
    // File and device names in the user's encoding, as the window has them.
    std::setlocale(LC_CTYPE, "");
#ifdef __WINDOWS__
    // The tool writes UTF-8.
    ::SetConsoleOutputCP(CP_UTF8);
#endif
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::printf("bevra-bank %s\n", kBevraVersion);
        return Cli::kExitDone;
    }
    Cli::Arguments arguments;
    const std::string error = Cli::ParseArguments(ArgumentsOf(argc, argv), arguments);
    if (!error.empty()) {
        std::fprintf(stderr, "bevra-bank: %s\nTry 'bevra-bank --help'.\n", error.c_str());
        return Cli::kExitUsage;
    }
    if (arguments.help) {
        std::fputs(Cli::HelpText(arguments.command).c_str(), stdout);
        return Cli::kExitDone;
    }

    wxInitializer wx;
    if (!wx.IsOk()) {
        std::fprintf(stderr, "bevra-bank: cannot initialise wxWidgets\n");
        return Cli::kExitFailed;
    }
    // Diagnostics of the toolkit are for developers; the tool reports failures itself.
    wxLogNull quiet;
    wxTheApp->SetVendorName(Harl::kVendorName);
    wxTheApp->SetAppName(kSettingsApplication);
    // Only read: nothing changes, so nothing is written back.
    const std::unique_ptr<wxConfigBase> settings = Harl::OpenSettingsStore(kSettingsApplication);
    wxConfigBase::Set(settings.get());

    // One loop for the whole run: the MIDI threads post events to it at any time.
    wxEventLoop loop;
    wxEventLoopActivator active(&loop);
    Cli::InstallInterruptHandler();
    Cli::CConsoleProgress progress(stderr, isatty(fileno(stderr)) != 0);
    const int code = Cli::RunCommand(arguments, progress);

    wxConfigBase::Set(nullptr);
    return code;
}
