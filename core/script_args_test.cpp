/*
 * Checks the value conversions with tables of inputs and expected results, then the fitting of an
 * argument list to an operation's parameters. The tables set the strict and lenient readings of a
 * text apart: "12abc" is 0 for toInt32 and 12 for leadingNumber.
 */
#include "core/script_args.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/operations.h"

namespace vardle {
namespace {

using A = ScriptValue::Array;

// Any text but the empty one is true, "false" and "0" included, and so is an empty array.
TEST(ScriptArguments, ConvertBooleansByTheEngineRules) {
    struct Case {
        ScriptValue v;
        bool expected;
    } cases[] = {{ScriptValue(), false},   {ScriptValue(Null{}), false},
                 {ScriptValue(0), false},  {ScriptValue(NAN), false},
                 {ScriptValue(""), false}, {ScriptValue("false"), true},
                 {ScriptValue("0"), true}, {ScriptValue(-0.5), true},
                 {ScriptValue(A{}), true}, {ScriptValue(true), true}};
    for (auto& c : cases) EXPECT_EQ(toBoolean(c.v), c.expected) << c.v.toJson().dump();
}

// Each row gives the 32-bit and the 16-bit result of one value, so the narrowing shows: 65537
// stays whole in 32 bits and leaves 1 in 16.
TEST(ScriptArguments, ConvertIntegersByToInt32ThenTheWidth) {
    struct Case {
        ScriptValue v;
        int32_t i32;
        int16_t i16;
    } cases[] = {
        {ScriptValue(12.9), 12, 12},
        {ScriptValue(-12.9), -12, -12},
        {ScriptValue(NAN), 0, 0},
        {ScriptValue(HUGE_VAL), 0, 0},
        {ScriptValue(4294967297.0), 1, 1},
        {ScriptValue(2147483648.0), INT32_MIN, 0},
        {ScriptValue(65537), 65537, 1},
        {ScriptValue(32768), 32768, -32768},
        {ScriptValue(" 0x1F "), 31, 31},
        {ScriptValue("12abc"), 0, 0},  // ToNumber of that text is NaN
        {ScriptValue(""), 0, 0},
        {ScriptValue("1e3"), 1000, 1000},
        {ScriptValue(true), 1, 1},
        {ScriptValue(A{ScriptValue(5)}), 5, 5},
        {ScriptValue(A{ScriptValue(1), ScriptValue(2)}), 0, 0},
        {ScriptValue(), 0, 0},
    };
    for (auto& c : cases) {
        EXPECT_EQ(toInt32(c.v), c.i32) << c.v.toJson().dump();
        EXPECT_EQ(toInt16(c.v), c.i16) << c.v.toJson().dump();
    }
}

// Reading stops at the first byte that doesn't fit: "0x10" is 0 because of the "x", and "1e" is 1
// as its exponent has no digits.
TEST(ScriptArguments, ReadTextsByTheirLeadingNumber) {
    struct Case {
        const char* text;
        double expected;
    } cases[] = {{"12abc", 12}, {"1536 bytes", 1536},
                 {"abc", 0},    {"  -3.5e2x", -350},
                 {".5", 0.5},   {"+7", 7},
                 {"", 0},       {"1e", 1},
                 {"0x10", 0},   {"1e999", HUGE_VAL},
                 {"-", 0},      {"5.", 5}};
    for (auto& c : cases) EXPECT_EQ(leadingNumber(ScriptValue(c.text)), c.expected) << c.text;
    EXPECT_EQ(leadingNumber(ScriptValue(2.5)), 2.5);
    EXPECT_EQ(leadingNumber(ScriptValue()), 0);
}

TEST(ScriptArguments, FillMissingArgumentsAndDropExtraOnes) {
    Operation op{"x", {Param::Boolean, Param::Int16, Param::Value}, nullptr};
    // One argument for three parameters: the missing Int16 becomes 0, while the missing Value
    // stays undefined.
    auto converted = convertArguments(op, A{ScriptValue("yes")});
    ASSERT_EQ(converted.size(), 3u);
    EXPECT_EQ(converted[0], ScriptValue(true));
    EXPECT_EQ(converted[1], ScriptValue(int64_t{0}));
    EXPECT_TRUE(converted[2].isUndefined());
    // Ten arguments are cut to the three parameters.
    EXPECT_EQ(convertArguments(op, A(10, ScriptValue(1))).size(), 3u);
}

}  // namespace
}  // namespace vardle
