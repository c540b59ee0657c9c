#include "file/history_index.h"

#include "file/json_text.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace File {

namespace {

const int kIndexVersion = 1;
const char kTimeFormat[] = "%Y-%m-%dT%H:%M:%S";

// A JSON value of the few kinds the index uses.
struct Value {
    enum class Type { kNull, kBool, kNumber, kString, kArray, kObject } type = Type::kNull;
    double number = 0;
    std::string text;
    std::vector<Value> items;
    std::map<std::string, Value> members;
};

class CParser {
public:
    explicit CParser(const std::string& input) : s(input) {}

    bool ParseDocument(Value& value) {
        if (!ParseValue(value, 0))
            return false;
        Skip();
        return pos == s.size();
    }

private:
    void Skip() {
        while (pos < s.size() &&
               (s[pos] == ' ' || s[pos] == '\n' || s[pos] == '\r' || s[pos] == '\t'))
            ++pos;
    }
    bool Literal(const char* word) {
        const std::string w(word);
        if (s.compare(pos, w.size(), w) != 0)
            return false;
        pos += w.size();
        return true;
    }
    bool ParseString(std::string& out) {
        if (pos >= s.size() || s[pos] != '"')
            return false;
        ++pos;
        while (pos < s.size() && s[pos] != '"') {
            char c = s[pos++];
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos >= s.size())
                return false;
            c = s[pos++];
            switch (c) {
            case '"':
            case '\\':
            case '/':
                out += c;
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'u': {
                if (pos + 4 > s.size())
                    return false;
                char* end = nullptr;
                const std::string hex = s.substr(pos, 4);
                const long code = std::strtol(hex.c_str(), &end, 16);
                if (end != hex.c_str() + 4)
                    return false;
                pos += 4;
                // The index escapes control characters only; others stay as UTF-8.
                if (code >= 0x80)
                    return false;
                out += static_cast<char>(code);
                break;
            }
            default:
                return false;
            }
        }
        if (pos >= s.size())
            return false;
        ++pos;
        return true;
    }
    bool ParseValue(Value& value, int depth) {
        if (depth > 8)
            return false;
        Skip();
        if (pos >= s.size())
            return false;
        const char c = s[pos];
        if (c == '{') {
            ++pos;
            value.type = Value::Type::kObject;
            Skip();
            if (pos < s.size() && s[pos] == '}') {
                ++pos;
                return true;
            }
            for (;;) {
                Skip();
                std::string key;
                if (!ParseString(key))
                    return false;
                Skip();
                if (pos >= s.size() || s[pos++] != ':')
                    return false;
                Value member;
                if (!ParseValue(member, depth + 1) || value.members.count(key))
                    return false;
                value.members[key] = std::move(member);
                Skip();
                if (pos < s.size() && s[pos] == ',') {
                    ++pos;
                    continue;
                }
                if (pos < s.size() && s[pos] == '}') {
                    ++pos;
                    return true;
                }
                return false;
            }
        }
        if (c == '[') {
            ++pos;
            value.type = Value::Type::kArray;
            Skip();
            if (pos < s.size() && s[pos] == ']') {
                ++pos;
                return true;
            }
            for (;;) {
                Value item;
                if (!ParseValue(item, depth + 1))
                    return false;
                value.items.push_back(std::move(item));
                Skip();
                if (pos < s.size() && s[pos] == ',') {
                    ++pos;
                    continue;
                }
                if (pos < s.size() && s[pos] == ']') {
                    ++pos;
                    return true;
                }
                return false;
            }
        }
        if (c == '"') {
            value.type = Value::Type::kString;
            return ParseString(value.text);
        }
        if (Literal("true")) {
            value.type = Value::Type::kBool;
            value.number = 1;
            return true;
        }
        if (Literal("false")) {
            value.type = Value::Type::kBool;
            return true;
        }
        if (Literal("null"))
            return true;
        // Whole numbers only: the index has nothing else.
        const size_t start = pos;
        if (pos < s.size() && s[pos] == '-')
            ++pos;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9')
            ++pos;
        if (pos == start || (pos == start + 1 && s[start] == '-') || pos - start > 18)
            return false;
        value.type = Value::Type::kNumber;
        value.number = std::strtod(s.substr(start, pos - start).c_str(), nullptr);
        return true;
    }

    const std::string& s;
    size_t pos = 0;
};

const Value* Member(const Value& object, const char* key, Value::Type type) {
    const auto found = object.members.find(key);
    if (found == object.members.end() || found->second.type != type)
        return nullptr;
    return &found->second;
}

bool KindFromName(const std::string& name, HistoryKind& kind) {
    for (HistoryKind candidate :
         {HistoryKind::kGet, HistoryKind::kBeforeSend, HistoryKind::kBeforeRestore}) {
        if (name == GetHistoryKindName(candidate)) {
            kind = candidate;
            return true;
        }
    }
    return false;
}

bool ReadEntry(const Value& object, HistoryEntry& entry) {
    using T = Value::Type;
    const Value* id = Member(object, "id", T::kNumber);
    const Value* file = Member(object, "file", T::kString);
    const Value* bank = Member(object, "bank", T::kNumber);
    const Value* time = Member(object, "time", T::kString);
    const Value* kind = Member(object, "kind", T::kString);
    const Value* programs = Member(object, "programs", T::kNumber);
    const Value* source = Member(object, "source", T::kString);
    const Value* bytes = Member(object, "bytes", T::kNumber);
    if (!id || !file || !bank || !time || !kind || !programs || !source || !bytes)
        return false;
    if (id->number < 1 || bank->number < 1 || bank->number > 8 || programs->number < 0 ||
        programs->number > 50 || bytes->number < 0 || file->text.empty())
        return false;
    entry.id = static_cast<long>(id->number);
    entry.file = wxString::FromUTF8(file->text.c_str());
    entry.bank = static_cast<int32_t>(bank->number) - 1;
    entry.programs = static_cast<int>(programs->number);
    entry.source = wxString::FromUTF8(source->text.c_str());
    entry.bytes = static_cast<wxULongLong_t>(bytes->number);
    // The drum's ports came later: an index without them is still good.
    for (const auto& port :
         {std::make_pair("in", &entry.drumIn), std::make_pair("out", &entry.drumOut)}) {
        if (!object.members.count(port.first))
            continue;
        const Value* name = Member(object, port.first, T::kString);
        if (!name)
            return false;
        *port.second = wxString::FromUTF8(name->text.c_str());
    }
    if (!KindFromName(kind->text, entry.kind))
        return false;
    wxString::const_iterator end;
    const wxString timeText = wxString::FromUTF8(time->text.c_str());
    return entry.time.ParseFormat(timeText, kTimeFormat, &end) && end == timeText.end();
}

} // namespace

std::string WriteHistoryIndex(const std::vector<HistoryEntry>& entries, long nextId) {
    std::string out = "{\n  \"version\": " + std::to_string(kIndexVersion) +
                      ",\n  \"next_id\": " + std::to_string(nextId) + ",\n  \"entries\": [";
    bool first = true;
    for (const HistoryEntry& entry : entries) {
        out += first ? "\n" : ",\n";
        first = false;
        out += "    {\"id\": " + std::to_string(entry.id) + ", \"file\": " + JsonQuote(entry.file) +
               ", \"bank\": " + std::to_string(entry.bank + 1) +
               ", \"time\": " + JsonQuote(entry.time.Format(kTimeFormat)) +
               ", \"kind\": " + JsonQuote(GetHistoryKindName(entry.kind)) +
               ", \"programs\": " + std::to_string(entry.programs) +
               ", \"source\": " + JsonQuote(entry.source) + ", \"in\": " + JsonQuote(entry.drumIn) +
               ", \"out\": " + JsonQuote(entry.drumOut) +
               ", \"bytes\": " + std::to_string(entry.bytes.GetValue()) + "}";
    }
    out += first ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

bool ReadHistoryIndex(const std::string& text, std::vector<HistoryEntry>& entries, long& nextId) {
    entries.clear();
    Value document;
    if (!CParser(text).ParseDocument(document) || document.type != Value::Type::kObject)
        return false;
    const Value* version = Member(document, "version", Value::Type::kNumber);
    const Value* next = Member(document, "next_id", Value::Type::kNumber);
    const Value* list = Member(document, "entries", Value::Type::kArray);
    if (!version || version->number != kIndexVersion || !next || next->number < 1 || !list)
        return false;
    nextId = static_cast<long>(next->number);
    for (const Value& item : list->items) {
        HistoryEntry entry;
        if (item.type != Value::Type::kObject || !ReadEntry(item, entry) || entry.id >= nextId)
            return false;
        entries.push_back(entry);
    }
    return true;
}

} // namespace File
