/*
 * Builds a JSON document in one growing string. Whatever opens or stands as a value passes through
 * Key first, which writes the comma and the optional key; the flag `first` tells it whether a
 * comma is due. Nesting is not tracked, so the caller has to pair each Begin with its End.
 */
#include "cli/json.h"

#include "file/json_text.h"

#include <cstdio>

namespace Cli {

std::string JsonString(const wxString& text) {
    return File::JsonQuote(text);
}

void CJsonWriter::Key(const char* key) {
    if (!first)
        out += ",";
    first = false;
    if (key)
        out += JsonString(key) + ":";
}

CJsonWriter& CJsonWriter::BeginObject(const char* key) {
    Key(key);
    out += "{";
    first = true;
    return *this;
}

CJsonWriter& CJsonWriter::EndObject() {
    out += "}";
    // The closed object was itself an element of its parent, so the next one there needs a comma,
    // even after an empty object.
    first = false;
    return *this;
}

CJsonWriter& CJsonWriter::BeginArray(const char* key) {
    Key(key);
    out += "[";
    first = true;
    return *this;
}

CJsonWriter& CJsonWriter::EndArray() {
    out += "]";
    first = false;
    return *this;
}

CJsonWriter& CJsonWriter::Value(const char* key, const wxString& text) {
    Key(key);
    out += JsonString(text);
    return *this;
}

CJsonWriter& CJsonWriter::Value(const char* key, long long number) {
    Key(key);
    out += std::to_string(number);
    return *this;
}

CJsonWriter& CJsonWriter::Value(const char* key, bool flag) {
    Key(key);
    out += flag ? "true" : "false";
    return *this;
}

CJsonWriter& CJsonWriter::Null(const char* key) {
    Key(key);
    out += "null";
    return *this;
}

} // namespace Cli
