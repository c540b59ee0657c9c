/*
 * Converts between the console's bytes and wxString; output leaves as UTF-8 and the stdout writers
 * flush at once.
 */
#include "cli/console_text.h"

#include <cstdio>

#include "file/json.h"

namespace Cli {

wxString FromArgument(const std::string& text) {
#ifdef __WINDOWS__
    return wxString::FromUTF8(text.c_str()); // as main reads them
#else
    wxString converted(text.c_str(), wxConvLibc);
    // A failed locale conversion yields an empty string, so non-empty input is tried again as
    // UTF-8.
    if (converted.empty() && !text.empty())
        converted = wxString::FromUTF8(text.c_str());
    return converted;
#endif
}

void PrintLine(const wxString& text) {
    std::printf("%s\n", text.utf8_str().data());
    std::fflush(stdout);
}

void PrintJsonDocument(const File::CJsonWriter& json) {
    std::fputs(json.Text().c_str(), stdout);
    std::fflush(stdout);
}

void WarnLine(const wxString& text) {
    // Keeps earlier results ahead of the warning when both streams share a destination.
    std::fflush(stdout);
    std::fprintf(stderr, "bevra-bank: %s\n", text.utf8_str().data());
}

} // namespace Cli
