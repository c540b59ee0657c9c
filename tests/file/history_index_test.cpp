// The bank history's index: what the program writes reads back the same, the
// layout written before still reads, and anything the history cannot use makes
// the whole index unreadable, so that it is rebuilt from the archives.
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "file/history_index.h"

namespace {

using File::HistoryEntry;
using File::HistoryKind;

// The members of one entry in the order the index has them.
const std::vector<std::pair<std::string, std::string>> kEntry = {
    {"id", "4"},
    {"file", "\"2026-12-15 10.31.07 Bank 6 before Send #4.vx4_bank\""},
    {"bank", "6"},
    {"time", "\"2026-12-15T10:31:07\""},
    {"kind", "\"before Send\""},
    {"programs", "50"},
    {"source", "\"/banks/Kit.vx4_bank\""},
    {"in", "\"Bevra Drum\""},
    {"out", "\"Bevra Drum\""},
    {"bytes", "1234"},
};

// An index of one entry whose members are changed as `changes` says: a value in
// JSON, or "" to leave the member out; `extra` goes after the last member.
std::string IndexWith(const std::map<std::string, std::string>& changes,
                      const std::string& extra = "") {
    std::string members;
    for (const auto& member : kEntry) {
        const auto change = changes.find(member.first);
        // Both branches are strings that live elsewhere, in kEntry or in changes, so the reference
        // needs no copy.
        const std::string& value = change == changes.end() ? member.second : change->second;
        // An empty value drops the member. To write an empty JSON string, a caller passes the two
        // quotes, as the row with the empty file name does.
        if (value.empty())
            continue;
        // The comma depends on what has been written so far and not on the position, so leaving
        // out "id", the first member, does not leave a comma at the front.
        members += (members.empty() ? "" : ", ") + ("\"" + member.first + "\": ") + value;
    }
    // next_id is fixed at 5, one above the id 4 in kEntry, so a changed id of 5 is already out of
    // range. As extra is appended as it stands, it has to bring its own leading comma.
    return "{\"version\": 1, \"next_id\": 5, \"entries\": [{" + members + extra + "}]}";
}

// Gives only the verdict. What was read is dropped, as the tests above compare the values.
bool Reads(const std::string& text) {
    std::vector<HistoryEntry> entries;
    long nextId = 0;
    return File::ReadHistoryIndex(text, entries, nextId);
}

TEST(HistoryIndex, ReadsTheLayoutWrittenBefore) {
    // Written out by hand and not by WriteHistoryIndex, so a change to the writer cannot change
    // what this test demands of the reader. Each entry is on one line here, and the second one has
    // no "in" or "out".
    const std::string text =
        "{\n  \"version\": 1,\n  \"next_id\": 5,\n  \"entries\": [\n"
        "    {\"id\": 4, \"file\": \"2026-12-15 10.31.07 Bank 6 before Send #4.vx4_bank\", "
        "\"bank\": 6, \"time\": \"2026-12-15T10:31:07\", \"kind\": \"before Send\", \"programs\": "
        "50, \"source\": \"/banks/K\xc3\xbc\\\"che\\\".vx4_bank\", \"in\": \"Bevra Drum In\", "
        "\"out\": \"\", \"bytes\": 1234},\n"
        "    {\"id\": 1, \"file\": \"2026-12-15 10.29.40 Bank 3 Get.vx4_bank\", \"bank\": 3, "
        "\"time\": \"2026-12-15T10:29:40\", \"kind\": \"Get\", \"programs\": 0, \"source\": "
        "\"\", \"bytes\": 0}\n  ]\n}\n";
    std::vector<HistoryEntry> entries;
    long nextId = 0;
    ASSERT_TRUE(File::ReadHistoryIndex(text, entries, nextId));
    EXPECT_EQ(nextId, 5);
    // Stops the test here if the count is wrong, as the lines below index into the list.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, 4);
    EXPECT_EQ(entries[0].file, "2026-12-15 10.31.07 Bank 6 before Send #4.vx4_bank");
    // The index counts banks from 1 and the program from 0: 6 in the text becomes 5 in the entry.
    EXPECT_EQ(entries[0].bank, 5);
    EXPECT_EQ(entries[0].time, wxDateTime(15, wxDateTime::Dec, 2026, 10, 31, 7));
    EXPECT_EQ(entries[0].kind, HistoryKind::kBeforeSend);
    EXPECT_EQ(entries[0].programs, 50);
    // The text has \" for each quote and the two UTF-8 bytes of the umlaut as they are; both must
    // come out as single characters.
    EXPECT_EQ(entries[0].source, wxString::FromUTF8("/banks/K\xc3\xbc\"che\".vx4_bank"));
    EXPECT_EQ(entries[0].drumIn, "Bevra Drum In");
    EXPECT_EQ(entries[0].drumOut, "");
    EXPECT_EQ(entries[0].bytes, 1234u);
    // An entry from before the drum was recorded.
    EXPECT_EQ(entries[1].kind, HistoryKind::kGet);
    // A missing port reads as empty text and does not make the entry invalid.
    EXPECT_EQ(entries[1].drumIn, "");
}

TEST(HistoryIndex, WritesOneMemberALineAndReadsItBackTheSame) {
    HistoryEntry entry;
    entry.id = 17;
    entry.file = "2026-12-15 10.31.07 Bank 6 before Send #17.vx4_bank";
    // Counted from 0, so the text below has 6.
    entry.bank = 5;
    entry.time = wxDateTime(15, wxDateTime::Dec, 2026, 10, 31, 7);
    entry.kind = HistoryKind::kBeforeSend;
    entry.programs = 12;
    // The literal is split because a hex escape takes in every hex digit that follows, and the c
    // of "che" is one. The name has quotes, a tab and a backslash, which all need escaping.
    entry.source = wxString::FromUTF8("/banks/\"K\xc3\xbc"
                                      "che\"\t\\1.vx4_bank");
    entry.drumIn = "Bevra Drum";
    entry.drumOut = wxString("Out\x01", 4);
    entry.bytes = 4321u;
    // The whole text is compared, so the order of the members, the indentation and the final line
    // break are all fixed. A change to the layout has to be made here as well.
    EXPECT_EQ(File::WriteHistoryIndex({entry}, 18),
              "{\n  \"version\": 1,\n  \"next_id\": 18,\n  \"entries\": [\n    {\n"
              "      \"id\": 17,\n"
              "      \"file\": \"2026-12-15 10.31.07 Bank 6 before Send #17.vx4_bank\",\n"
              "      \"bank\": 6,\n      \"time\": \"2026-12-15T10:31:07\",\n"
              "      \"kind\": \"before Send\",\n      \"programs\": 12,\n"
              "      \"source\": \"/banks/\\\"K\xc3\xbc"
              "che\\\"\\t\\\\1.vx4_bank\",\n"
              "      \"in\": \"Bevra Drum\",\n      \"out\": \"Out\\u0001\",\n"
              "      \"bytes\": 4321\n    }\n  ]\n}\n");
    // An empty history keeps its brackets on one line, and next_id is still written.
    EXPECT_EQ(File::WriteHistoryIndex({}, 1),
              "{\n  \"version\": 1,\n  \"next_id\": 1,\n  \"entries\": []\n}\n");

    HistoryEntry second = entry;
    // A lower id after a higher one: the entries must come back in the order given, not sorted.
    // Both ids stay below the 18 passed as next_id, as the reader demands.
    second.id = 3;
    second.kind = HistoryKind::kBeforeRestore;
    second.drumIn = second.drumOut = "";
    std::vector<HistoryEntry> read;
    long nextId = 0;
    ASSERT_TRUE(File::ReadHistoryIndex(File::WriteHistoryIndex({entry, second}, 18), read, nextId));
    EXPECT_EQ(nextId, 18);
    ASSERT_EQ(read.size(), 2u);
    // Compares member by member, so a failure names the one that was lost. The bank makes the full
    // trip here: 5 is written as 6 and read as 5 again.
    for (size_t i = 0; i < read.size(); ++i) {
        const HistoryEntry& written = i == 0 ? entry : second;
        SCOPED_TRACE(i);
        EXPECT_EQ(read[i].id, written.id);
        EXPECT_EQ(read[i].file, written.file);
        EXPECT_EQ(read[i].bank, written.bank);
        EXPECT_EQ(read[i].time, written.time);
        EXPECT_EQ(read[i].kind, written.kind);
        EXPECT_EQ(read[i].programs, written.programs);
        EXPECT_EQ(read[i].source, written.source);
        EXPECT_EQ(read[i].drumIn, written.drumIn);
        EXPECT_EQ(read[i].drumOut, written.drumOut);
        EXPECT_EQ(read[i].bytes, written.bytes);
    }
}

// A single unusable entry makes the whole index unreadable; it is not skipped while the others are
// kept.
TEST(HistoryIndex, ReadsOnlyWhatTheHistoryCanUse) {
    // Most rows change one thing in an index that reads, as the first row proves, so a refusal can
    // only come from that change. The limits are tried from both sides: banks 1 and up to 8,
    // programs 0 to 50, ids from 1 to below next_id. 4.0 and 4e0 equal 4 but are refused, as an id
    // must be written as an integer. Nesting counts from the outside: the index, its list and the
    // entry are three levels before the note adds its own.
    const struct {
        const char* description;
        std::string text;
        bool reads;
    } cases[] = {
        {"as written", IndexWith({}), true},
        {"without the drum's ports", IndexWith({{"in", ""}, {"out", ""}}), true},
        {"with members of later versions", IndexWith({}, ", \"note\": [1, {\"a\": null}]"), true},
        {"bank 8", IndexWith({{"bank", "8"}}), true},
        {"no programs", IndexWith({{"programs", "0"}}), true},
        {"a name with an escaped letter", IndexWith({{"source", "\"K\\u00fcche\""}}), true},
        {"nested as deep as allowed", IndexWith({}, ", \"note\": [[[[[[]]]]]]"), true},
        {"nested deeper", IndexWith({}, ", \"note\": [[[[[[[]]]]]]]"), false},
        {"id 0", IndexWith({{"id", "0"}}), false},
        {"id not below next_id", IndexWith({{"id", "5"}}), false},
        {"id as text", IndexWith({{"id", "\"4\""}}), false},
        {"id with a fraction", IndexWith({{"id", "4.0"}}), false},
        {"id with an exponent", IndexWith({{"id", "4e0"}}), false},
        {"id beyond 64 bits", IndexWith({{"id", "99999999999999999999"}}), false},
        {"no id", IndexWith({{"id", ""}}), false},
        {"bank 0", IndexWith({{"bank", "0"}}), false},
        {"bank 9", IndexWith({{"bank", "9"}}), false},
        {"51 programs", IndexWith({{"programs", "51"}}), false},
        {"negative programs", IndexWith({{"programs", "-1"}}), false},
        {"negative size", IndexWith({{"bytes", "-1"}}), false},
        {"no size", IndexWith({{"bytes", ""}}), false},
        {"an empty file name", IndexWith({{"file", "\"\""}}), false},
        {"a file above the folder", IndexWith({{"file", "\"../Kit.vx4_bank\""}}), false},
        {"a file in a subfolder", IndexWith({{"file", "\"old/Kit.vx4_bank\""}}), false},
        {"a file behind a backslash", IndexWith({{"file", "\"old\\\\Kit.vx4_bank\""}}), false},
        {"an absolute file", IndexWith({{"file", "\"/tmp/Kit.vx4_bank\""}}), false},
        {"the parent folder", IndexWith({{"file", "\"..\""}}), false},
        {"a file on a drive", IndexWith({{"file", "\"C:Kit.vx4_bank\""}}), false},
        {"a zero character in a name", IndexWith({{"source", "\"a\\u0000b\""}}), false},
        {"an unknown kind", IndexWith({{"kind", "\"Sent\""}}), false},
        {"a time with a space", IndexWith({{"time", "\"2026-12-15 10:31:07\""}}), false},
        {"a time with a zone", IndexWith({{"time", "\"2026-12-15T10:31:07Z\""}}), false},
        {"a port that is no text", IndexWith({{"in", "5"}}), false},
        {"a port that is null", IndexWith({{"out", "null"}}), false},
        {"a member twice", IndexWith({}, ", \"bank\": 6"), false},
        {"another version", "{\"version\": 2, \"next_id\": 1, \"entries\": []}", false},
        {"next_id 0", "{\"version\": 1, \"next_id\": 0, \"entries\": []}", false},
        {"entries that are no list", "{\"version\": 1, \"next_id\": 1, \"entries\": {}}", false},
        {"an entry that is no object", "{\"version\": 1, \"next_id\": 1, \"entries\": [4]}", false},
        {"no list", "{\"version\": 1, \"next_id\": 1}", false},
        {"a list alone", "[]", false},
        {"text after the index", IndexWith({}) + "x", false},
        {"no entries", "{\"version\": 1, \"next_id\": 1, \"entries\": []}", true},
    };
    for (const auto& c : cases) {
        // Names the row in every failure below it, as all rows share the same check.
        SCOPED_TRACE(c.description);
        EXPECT_EQ(Reads(c.text), c.reads) << c.text;
    }
}

} // namespace
