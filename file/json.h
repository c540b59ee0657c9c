#pragma once
// JSON through nlohmann-json, without its exceptions: text is parsed without
// throwing and read through accessors that check kind and range; documents are
// written with their members in the order given. The bank history's index and
// the tool's --json output both go through here.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>
#include <wx/string.h>

namespace File {

using JsonValue = nlohmann::json;

// `text` as one JSON value in `document`. False for anything else, and for text
// that nests deeper than `maxDepth` or names a member twice in one object.
bool ParseJson(const std::string& text, int maxDepth, JsonValue& document);

// The members of an object, each only when present and of its kind: false (or
// nullptr) when `object` is no object, the member is missing or of another kind.
bool HasMember(const JsonValue& object, const char* key);
const JsonValue* ArrayMember(const JsonValue& object, const char* key);
// A string without zero characters, as UTF-8 text.
bool StringMember(const JsonValue& object, const char* key, wxString& text);
// A whole number from `min` to `max`.
bool IntegerMember(const JsonValue& object, const char* key, int64_t min, int64_t max,
                   int64_t& number);

// Builds a document value by value: an object's members stay in the order they
// were added. `key` is the member's name inside an object, nullptr in an array.
class CJsonWriter {
public:
    CJsonWriter() = default;
    CJsonWriter(const CJsonWriter&) = delete;
    CJsonWriter& operator=(const CJsonWriter&) = delete;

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

    // The document in UTF-8 with a final newline: on one line, or with `indent`
    // spaces per level.
    std::string Text(int indent = -1) const;

private:
    using Document = nlohmann::ordered_json;

    CJsonWriter& Add(const char* key, Document value, bool opens);

    Document document;
    std::vector<Document*> open; // the objects and arrays not yet ended, innermost last
};

} // namespace File
