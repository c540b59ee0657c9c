#pragma once
// JSON string literals, for the bank history's index and the tool's reports.
#include <string>
#include <wx/string.h>

namespace File {

// `text` as a quoted JSON string in UTF-8, control characters escaped.
std::string JsonQuote(const wxString& text);

} // namespace File
