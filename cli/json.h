#pragma once
// Just enough JSON for the tool's machine-readable output: values are written
// as they come, with commas and escapes taken care of.
#include <string>
#include <wx/string.h>

namespace Cli {

class CJsonWriter {
public:
    CJsonWriter& BeginObject(const char* key = nullptr);
    CJsonWriter& EndObject();
    CJsonWriter& BeginArray(const char* key = nullptr);
    CJsonWriter& EndArray();
    CJsonWriter& Value(const char* key, const wxString& text);
    CJsonWriter& Value(const char* key, const char* text) { return Value(key, wxString(text)); }
    CJsonWriter& Value(const char* key, long long number);
    CJsonWriter& Value(const char* key, int number) { return Value(key, (long long)number); }
    CJsonWriter& Value(const char* key, bool flag);
    CJsonWriter& Null(const char* key);

    // The document, with a final newline.
    std::string Text() const { return out + "\n"; }

private:
    void Key(const char* key);

    std::string out;
    bool first = true;
};

// `text` as a JSON string literal (UTF-8, quotes included).
std::string JsonString(const wxString& text);

} // namespace Cli
