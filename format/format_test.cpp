/*
 * Pins down the exact texts of vardWrapper: sizes, number and unit pairs, colours and the idle
 * test. Tables of cases drive the pure formatting functions. The idle tests describe a machine in
 * JSON and read its device registry, and the last test goes through vardleCore::invoke, so it also
 * covers how script arguments become numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/vardle_core.h"
#include "format/vard_wrapper.h"
#include "platform/machine/described_machine.h"
#include "tests/support/test_machine.h"

namespace vardle {
namespace {

// Pairs of neighbouring values straddle the switches: 998001 / 1024 is 974.6 and gives "975K",
// while 998002 / 1048576 is 0.952 and gives "0.95M". Below 999 only an exact zero gives "0B"; any
// other value, 500 as well as NaN, gives the fixed text "0.00B".
TEST(Format, SwitchesUnitsAtPowersOfNineHundredNinetyNine) {
    struct Case {
        double bytes;
        const char* text;
    } cases[] = {
        {0, "0B"},
        {500, "0.00B"},
        {-5, "0.00B"},
        {998, "0.00B"},
        {NAN, "0.00B"},
        {999, "1K"},
        {1536, "2K"},
        {998001, "975K"},
        {998002, "0.95M"},
        {5000000, "4.77M"},
        {10485760, "10.0M"},
        {104857600, "100M"},
        {997002999, "951M"},
        {997003000, "0.93G"},
        {1073741824, "1.00G"},
        {996006035456, "928G"},
        {996006035457, "0.91T"},
        {1099511627776, "1.00T"},
    };
    for (auto& c : cases) EXPECT_EQ(vardWrapper::format(c.bytes), c.text) << c.bytes;
}

// Unlike format, this keeps at most one decimal: 5000000 / 1048576 is 4.77 and gives "4.8", and
// 998002 bytes give "1.0" where format gives "0.95M". From 100 upwards, and for K at any size,
// there is no decimal.
TEST(Format, FormatNumberKeepsNumberAndUnitApartWithTwoPrecisions) {
    struct Case {
        double bytes;
        const char* number;
        const char* unit;
    } cases[] = {
        {0, "0", "B"},           {500, "0.0", "B"},       {1536, "2", "K"},
        {998002, "1.0", "M"},    {5000000, "4.8", "M"},   {500000000, "477", "M"},
        {997003000, "0.9", "G"}, {104857600, "100", "M"},
    };
    for (auto& c : cases) {
        auto [number, unit] = vardWrapper::formatNumber(c.bytes);
        EXPECT_EQ(number, c.number) << c.bytes;
        EXPECT_EQ(unit, c.unit) << c.bytes;
    }
}

TEST(Format, AHugeNumberKeepsItsWholeText) {
    // 1e300 bytes are about 9.09e287 T: "%.0f" prints all 288 digits.
    for (double x : {1e300, 1.7976931348623157e308}) {
        // The larger value divided by 2^40 has 297 digits, so 400 bytes hold the reference uncut.
        // Both texts exceed the 64-byte buffer that printed tries first, which forces its second
        // pass.
        char whole[400];
        std::snprintf(whole, sizeof whole, "%.0f", x / 1099511627776.0);
        ASSERT_GT(std::strlen(whole), 280u);
        auto [number, unit] = vardWrapper::formatNumber(x);
        EXPECT_EQ(number, whole) << x;
        EXPECT_EQ(unit, "T");
        EXPECT_EQ(vardWrapper::format(x), std::string(whole) + "T") << x;
    }
}

// Channels are truncated, not rounded: hue 30 gives green 0.5 * 255 = 127.5, hence 7F. Hue -30
// floors to sector -1, which takes the default branch with blue at one half. A huge or NaN hue
// takes that branch too, and its blue is clamped or replaced by 0. With saturation 0 the hue has
// no effect.
TEST(Format, ColourFromHueSaturationAndValue) {
    struct Case {
        float h, s, v;
        const char* colour;
    } cases[] = {
        {0, 1, 1, "#FF0000"},     {60, 1, 1, "#FFFF00"},   {120, 1, 1, "#00FF00"},
        {30, 1, 1, "#FF7F00"},    {0, 0, 0.5f, "#7F7F7F"}, {250, 0, 0.5f, "#7F7F7F"},
        {0, 1, 2, "#FF0000"},     {300, 1, 1, "#FF00FF"},  {-30, 1, 1, "#FF007F"},
        {1e30f, 1, 1, "#FF0000"}, {NAN, 1, 1, "#FF0000"},  {240, 1, -1, "#000000"},
    };
    for (auto& c : cases)
        EXPECT_EQ(vardWrapper::getRGBFromH(c.h, c.s, c.v), c.colour) << c.h << " " << c.s;
}

// The idle time as the registry holds it: a number or 8 bytes of data.
class UserIdle : public ::testing::Test {
  protected:
    bool idleWith(Json service) {
        // Declared before the machine that receives its path, so it is destroyed after it.
        testing::TempHome home;
        DescribedMachine m(
            Json(Json::Object{
                {"registry", Json::Object{{"IOHIDSystem", Json::Array{std::move(service)}}}}}),
            home.path());
        return vardWrapper::isUserIdle(*m.platform().deviceRegistry);
    }
    static Json idleTime(Json value) { return Json(Json::Object{{"HIDIdleTime", value}}); }
    // Writes the count as hex in the host's byte order, since isUserIdle copies the bytes straight
    // back into an integer. A length below 8 cuts the data short; it must not exceed 8, the size
    // of the array.
    static Json data(uint64_t ns, size_t length = 8) {
        unsigned char bytes[8];
        std::memcpy(bytes, &ns, 8);
        std::string hex;
        for (size_t i = 0; i < length; ++i) {
            char b[3];
            std::snprintf(b, sizeof b, "%02x", bytes[i]);
            hex += b;
        }
        return Json(Json::Object{{"data", hex}});
    }
};

// The count is shifted right by 30 and must exceed 200: 214000000000 gives 199 and 216000000000
// gives 201. The exact edge is 201 * 2^30, and one nanosecond less still gives 200.
TEST_F(UserIdle, CountsFromTwoHundredAndOneUnitsOfTwoToTheThirtyNanoseconds) {
    EXPECT_FALSE(idleWith(idleTime(Json(int64_t{214000000000}))));
    EXPECT_TRUE(idleWith(idleTime(Json(int64_t{216000000000}))));
    EXPECT_FALSE(idleWith(idleTime(Json((int64_t{201} << 30) - 1))));
    EXPECT_TRUE(idleWith(idleTime(Json(int64_t{201} << 30))));
    EXPECT_FALSE(idleWith(idleTime(data(214000000000))));
    EXPECT_TRUE(idleWith(idleTime(data(216000000000))));
    // A negative number is a huge unsigned one, as the count is compared unsigned.
    EXPECT_TRUE(idleWith(idleTime(Json(int64_t{-1}))));
}

TEST_F(UserIdle, IsFalseWithoutAServiceAPropertyOrEightBytes) {
    testing::TempHome home;
    DescribedMachine bare(Json(Json::Object{}), home.path());
    EXPECT_FALSE(vardWrapper::isUserIdle(*bare.platform().deviceRegistry));
    EXPECT_FALSE(idleWith(Json()));  // properties that can't be read
    EXPECT_FALSE(idleWith(Json(Json::Object{})));
    // A text is none of the value types the test accepts, even when it spells a number that would
    // count as idle.
    EXPECT_FALSE(idleWith(idleTime(Json("216000000000"))));
    // Data shorter than the count: missing, never read past its end.
    EXPECT_FALSE(idleWith(idleTime(data(~uint64_t{0}, 7))));
    // All bits set would count as idle if the bytes were used, so false shows that the length was
    // checked first.
    EXPECT_FALSE(idleWith(idleTime(data(~uint64_t{0}, 0))));
}

TEST(FormatOperations, ReadTextsByTheirLeadingNumber) {
    testing::TempHome home;
    DescribedMachine m(Json(Json::Object{}), home.path());
    vardleCore core(m.platform());
    bool known = false;
    auto call = [&](const char* name, ScriptValue arg) {
        return core.invoke(name, {std::move(arg)}, known);
    };
    EXPECT_EQ(call("formatNumber_", "1536 bytes"), ScriptValue(ScriptValue::Array{"2", "K"}));
    // A text without a leading number counts as exactly 0: NaN would have given "0.0" instead of
    // "0".
    EXPECT_EQ(call("formatNumber_", "abc"), ScriptValue(ScriptValue::Array{"0", "B"}));
    EXPECT_EQ(call("getOneAfterDot_", 3.14159), ScriptValue("3.1"));
    // 2.25 is exact in binary, so it is a true half and goes to the even digit, 2.2.
    EXPECT_EQ(call("getOneAfterDot_", "2.25 degrees"), ScriptValue("2.2"));
    // The operation declares no parameters, so the empty argument is spare. The answer is false
    // because the described machine has no registry service.
    EXPECT_EQ(call("isUserIdle", ScriptValue()), ScriptValue(false));
}

}  // namespace
}  // namespace vardle
