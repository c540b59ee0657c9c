#pragma once
// How bevra-bank's commands read their arguments and write their output: names
// from the command line, results on stdout, errors on stderr.
#include <string>
#include <wx/string.h>

namespace File {
class CJsonWriter;
}

namespace Cli {

// A file or device name from the command line, as the window would have it.
wxString FromArgument(const std::string& text);

// A line of the result on stdout.
void PrintLine(const wxString& text);
void PrintJsonDocument(const File::CJsonWriter& json);
// "bevra-bank: TEXT" on stderr: a failure, or a warning that does not end the command.
void WarnLine(const wxString& text);

} // namespace Cli
