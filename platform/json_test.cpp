/*
 * Exercises the JSON type, its parser and writer, its merge and the JSON form of script values.
 * Most checks compare parsed values rather than text, so they don't depend on how the output is
 * laid out; the exact strings are checked where the spelling itself matters.
 */
#include "platform/json.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/script_value.h"

namespace vardle {
namespace {

// std::get throws when parseJson gave an error, so a malformed literal fails the test that used
// it.
Json parse(std::string_view text) {
    return std::get<Json>(parseJson(text));
}

TEST(Json, ReadsBackWhatItWrites) {
    for (const char* text : {R"({"a":[1,2.5,-3e-7,true,false,null],"b":{"c":"d\n\"e\\"}})", "[]",
                             "{}", "0", "-0.5", R"("\u00e9\ud83d\ude00")"}) {
        Json j = parse(text);
        EXPECT_EQ(parse(j.dump()), j) << text;
    }
}

TEST(Json, RefusesMalformedText) {
    for (const char* text : {"", "{", "[1,]", "{\"a\" 1}", "01", "1.", "\"\x01\"", "tru", "[1] x",
                             "\"\\x\"", "\"abc", "{\"a\":}", "-", "1e", "\"\\u12\""}) {
        EXPECT_TRUE(std::holds_alternative<JsonError>(parseJson(text))) << text;
    }
}

// The 100 nested arrays lie between the two limits: refused at 64, accepted at 200. This shows
// that the limit refuses the text, not its form.
TEST(Json, LimitsNesting) {
    std::string deep(100, '[');
    deep += std::string(100, ']');
    EXPECT_TRUE(std::holds_alternative<JsonError>(parseJson(deep, 64)));
    EXPECT_TRUE(std::holds_alternative<Json>(parseJson(deep, 200)));
}

TEST(Json, KeepsIntegersApartFromFractions) {
    EXPECT_TRUE(parse("12").isInteger());
    EXPECT_FALSE(parse("12.0").isInteger());
    EXPECT_FALSE(parse("1e2").isInteger());
    // Beyond 64 bits an integer reads as a float rather than failing.
    EXPECT_DOUBLE_EQ(parse("123456789012345678901234").asDouble(), 1.2345678901234568e23);
}

TEST(Json, WritesInvalidUtf8AsReplacementCharacters) {
    std::string out;
    // The literal is split because "\xffb" would be read as one long hex escape. 0xFF never occurs
    // in UTF-8, and 0xC3 opens a two-byte sequence that the end of the text cuts short.
    appendJsonString(out, std::string("a\xff") + "b\xc3");
    EXPECT_EQ(out,
              "\"a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD\"");
    EXPECT_TRUE(std::holds_alternative<Json>(parseJson(out)));
}

TEST(Json, MergePatchFollowsRfc7386) {
    Json target = parse(R"({"a":"b","c":{"d":"e","f":"g"},"x":[1]})");
    // Covers each case of the merge: "a" is replaced, "f" removed, the array "x" gives way to an
    // object, and the new "n" loses its null member and stays as {}.
    target.mergePatch(parse(R"({"a":"z","c":{"f":null},"x":{"y":1},"n":{"m":null}})"));
    EXPECT_EQ(target, parse(R"({"a":"z","c":{"d":"e"},"x":{"y":1},"n":{}})"));
}

TEST(ScriptValue, FloatGoesOutAsTheShortestDecimalOfItsWidening) {
    EXPECT_EQ(ScriptValue(1000.0f / 11.0f).toJson().dump(), "90.90908813476562");
    EXPECT_EQ(ScriptValue(1000.0 / 11.0).toJson().dump(), "90.9090909090909");
    EXPECT_EQ(ScriptValue(int64_t{7}).toJson().dump(), "7");
    EXPECT_EQ(ScriptValue(NAN).toJson().dump(), "null");
    EXPECT_EQ(ScriptValue().toJson().dump(), "null");
}

}  // namespace
}  // namespace vardle
