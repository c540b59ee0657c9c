// JSON: documents written in the order given, strings escaped as JSON wants them,
// and parsing that refuses what the readers here do not expect.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "file/json.h"

namespace {

using File::CJsonWriter;

TEST(JsonWriter, WritesMembersInTheOrderGivenOnOneLine) {
    CJsonWriter json;
    // The calls chain, and each Begin needs its End. Inside an object the first argument is the
    // member's name; inside an array there is none, so it is nullptr. A plain literal such as
    // "Kit" converts to bool more readily than to wxString by the language's rules, so the
    // expected "Kit" also guards the choice of overload.
    json.BeginObject()
        .Value("name", "Kit")
        .Value("bank", 6)
        .BeginArray("slots")
        .Value(nullptr, 1)
        .Null(nullptr)
        .BeginObject()
        .Value("sendable", false)
        .EndObject()
        .EndArray()
        .BeginObject("empty")
        .EndObject()
        .Value("big", -9223372036854775807LL)
        .Value("accepted", true)
        .EndObject();
    // Without an argument the text is on one line with no spaces, but still ends in a line break.
    // The big number has more digits than a double can hold, so it must stay an integer all the
    // way.
    EXPECT_EQ(json.Text(), "{\"name\":\"Kit\",\"bank\":6,\"slots\":[1,null,{\"sendable\":false}],"
                           "\"empty\":{},\"big\":-9223372036854775807,\"accepted\":true}\n");
    // The same writer gives its text a second time, now indented by two spaces a level. An object
    // without members stays {} on its line.
    EXPECT_EQ(json.Text(2), "{\n  \"name\": \"Kit\",\n  \"bank\": 6,\n  \"slots\": [\n    1,\n"
                            "    null,\n    {\n      \"sendable\": false\n    }\n  ],\n"
                            "  \"empty\": {},\n  \"big\": -9223372036854775807,\n"
                            "  \"accepted\": true\n}\n");
}

TEST(JsonWriter, EscapesWhatJsonNeedsAndKeepsTheRestAsUtf8) {
    const struct {
        const char* description;
        wxString text;
        std::string written;
    } cases[] = {
        {"plain", "Bevra Drum", "\"Bevra Drum\""},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"slash", "/banks/Kit.vx4_bank", "\"/banks/Kit.vx4_bank\""},
        {"new line", "one\ntwo", "\"one\\ntwo\""},
        {"tab and return", "a\tb\r", "\"a\\tb\\r\""},
        {"other control characters", wxString("\x01\x1f", 2), "\"\\u0001\\u001f\""},
        {"non-ASCII",
         wxString::FromUTF8("K\xc3\xbc"
                            "che \xe2\x82\xac"),
         "\"K\xc3\xbc"
         "che \xe2\x82\xac\""},
        {"empty", "", "\"\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        CJsonWriter json;
        // The array gives the text a place without a member name; its brackets are added to the
        // expected text below.
        json.BeginArray().Value(nullptr, c.text).EndArray();
        EXPECT_EQ(json.Text(), "[" + c.written + "]\n");
        File::JsonValue read;
        ASSERT_TRUE(File::ParseJson(json.Text(), 2, read));
        // The pointer is null if the value is not a string, so it is checked before it is used.
        const std::string* back = read[0].get_ptr<const std::string*>();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(wxString::FromUTF8(back->data(), back->size()), c.text);
    }
}

TEST(ParseJson, RefusesWhatIsNotOneCleanValue) {
    // The loop allows a depth of 6. Four lists, an object and the list in it make exactly 6, and
    // one more list makes 7. A repeated member is refused even if both values are equal, but only
    // within one object: an inner object may use the name of an outer one.
    const struct {
        const char* description;
        std::string text;
        bool parsed;
    } cases[] = {
        {"object", "{\"a\": [1, {\"b\": null}]}", true},
        {"surrounded by white space", " \n\t{}\r\n", true},
        {"nested to the bound", "[[[[{\"a\": []}]]]]", true},
        {"nested beyond the bound", "[[[[{\"a\": [[]]}]]]]", false},
        {"a member twice", "{\"a\": 1, \"b\": 2, \"a\": 1}", false},
        {"a member twice in an inner object", "{\"a\": {\"x\": 1, \"x\": 2}}", false},
        {"the same member in two objects", "[{\"a\": {\"a\": 1}}, {\"a\": 2}]", true},
        {"empty", "", false},
        {"not JSON", "this is not an index", false},
        {"cut short", "{\"a\": [1, 2", false},
        {"text after the value", "{} {}", false},
        {"a comment", "{} // note", false},
        {"a trailing comma", "[1, 2,]", false},
        {"a string that is not UTF-8", "[\"\xff\"]", false},
        {"a control character in a string", "[\"a\x01\"]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        File::JsonValue document;
        EXPECT_EQ(File::ParseJson(c.text, 6, document), c.parsed);
    }
}

TEST(JsonMembers, GiveOnlyMembersOfTheirKindAndRange) {
    File::JsonValue object;
    ASSERT_TRUE(File::ParseJson("{\"n\": 7, \"neg\": -3, \"huge\": 18446744073709551615, "
                                "\"float\": 7.0, \"s\": \"K\\u00fcche\", \"zero\": \"a\\u0000b\", "
                                "\"list\": [], \"null\": null}",
                                2, object));
    int64_t number = 0;
    // Both limits are inclusive: 7 is accepted for 1 to 7 and refused for 1 to 6 below.
    EXPECT_TRUE(File::IntegerMember(object, "n", 1, 7, number));
    EXPECT_EQ(number, 7);
    EXPECT_FALSE(File::IntegerMember(object, "n", 1, 6, number));
    EXPECT_TRUE(File::IntegerMember(object, "neg", -3, 0, number));
    EXPECT_EQ(number, -3);
    // 18446744073709551615 is 2^64 - 1, which an int64_t cannot hold, so it must be refused and
    // not wrapped round.
    EXPECT_FALSE(File::IntegerMember(object, "huge", 0, INT64_MAX, number));
    // 7.0 has the value of an integer in the range, but it is not written as one.
    EXPECT_FALSE(File::IntegerMember(object, "float", 0, 10, number));
    EXPECT_FALSE(File::IntegerMember(object, "s", 0, 10, number));
    EXPECT_FALSE(File::IntegerMember(object, "missing", 0, 10, number));

    wxString text;
    EXPECT_TRUE(File::StringMember(object, "s", text));
    EXPECT_EQ(text, wxString::FromUTF8("K\xc3\xbc"
                                       "che"));
    // Valid JSON, yet refused: text with a zero character in it is not passed on.
    EXPECT_FALSE(File::StringMember(object, "zero", text));
    EXPECT_FALSE(File::StringMember(object, "n", text));
    EXPECT_FALSE(File::StringMember(object, "null", text));

    // The list is empty but present. Null is kept for a member that is missing or of another kind.
    EXPECT_NE(File::ArrayMember(object, "list"), nullptr);
    EXPECT_EQ(File::ArrayMember(object, "s"), nullptr);
    // A member that is null is still there. Together with StringMember this tells a member left
    // out, which may be fine, from one of the wrong kind.
    EXPECT_TRUE(File::HasMember(object, "null"));
    EXPECT_FALSE(File::HasMember(object, "missing"));
    // Nothing is read out of a value that is no object.
    EXPECT_FALSE(File::HasMember(*File::ArrayMember(object, "list"), "n"));
}

} // namespace
