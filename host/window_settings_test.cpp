/*
 * Checks that saved window places and the sizes pages ask for survive odd input. Text is parsed
 * and compared as a whole WindowPlace, places go through a temporary home and back, and sizes pass
 * through the JSON parser before windowSizeFrom clamps them. Bad input costs a pair, the whole
 * place or the size, and a failed save shows only in its return value.
 */
#include "host/window_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>

#include "platform/posix_files.h"
#include "tests/support/test_machine.h"

namespace vardle {
namespace {
using testing::TempHome;

TEST(WindowSettings, KeepsOnlyWhatIsSoundInTheFile) {
    struct Case {
        const char* text;
        // In the order x, y, width, height; {} leaves all four unset.
        WindowPlace expected;
    } cases[] = {
        {R"({"x": 40, "y": -12, "width": 900, "height": 560})", {40, -12, 900, 560}},
        {R"({"x": 40, "y": 12})", {40, 12, std::nullopt, std::nullopt}},
        {R"({"width": 900, "height": 560})", {std::nullopt, std::nullopt, 900, 560}},
        // Half a corner or half a size is none.
        {R"({"x": 40, "width": 900})", {}},
        // Fractions, strings, sizes no widget has, corners off every screen.
        {R"({"x": 1.5, "y": 2, "width": "900", "height": 560})", {}},
        {R"({"x": 0, "y": 0, "width": 10, "height": 560})", {0, 0, std::nullopt, std::nullopt}},
        {R"({"x": 1e12, "y": 0, "width": 100000, "height": 100000})", {}},
        // A number no double holds spoils the whole file.
        {R"({"x": 0, "y": 0, "width": 1e400, "height": 60})", {}},
        // Not an object, truncated, empty, garbage.
        {"[1, 2, 3, 4]", {}},
        {R"({"x": 40, "y": 1)", {}},
        {"", {}},
        {"\xff\xfe\x00garbage", {}},
    };
    for (auto& c : cases) EXPECT_EQ(parseWindowPlace(c.text), c.expected) << c.text;
}

TEST(WindowSettings, WhatIsWrittenReadsBackTheSame) {
    TempHome home;
    std::string file = home / "config/vardle/window.json";
    WindowPlace place{-300, 25, 880, 612};
    ASSERT_TRUE(saveWindowPlace(file, place));
    EXPECT_EQ(loadWindowPlace(file), place);
    // A place without a corner (Wayland) keeps the size only.
    ASSERT_TRUE(saveWindowPlace(file, WindowPlace{std::nullopt, std::nullopt, 500, 400}));
    // The second save must replace the first: a corner left from it would fail here. The extra
    // parentheses keep the macro from splitting its arguments at the commas in the braces.
    EXPECT_EQ(loadWindowPlace(file), (WindowPlace{std::nullopt, std::nullopt, 500, 400}));
    struct stat st {};
    ASSERT_EQ(stat((home / "config/vardle").c_str(), &st), 0);
    // The save made this folder itself, open to its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(WindowSettings, AMissingOrHugeFileGivesNoPlace) {
    TempHome home;
    EXPECT_EQ(loadWindowPlace(home / "none.json"), WindowPlace{});
    // Well-formed and with sound values, so only its length can rule it out: over 200000 bytes
    // against a limit of 65536.
    std::string big = R"({"x": 1, "y": 2, "width": 300, "height": 300, "pad": ")" +
                      std::string(200000, 'a') + "\"}";
    ASSERT_TRUE(PosixFiles("").write(home / "big.json", big, false));
    EXPECT_EQ(loadWindowPlace(home / "big.json"), WindowPlace{});
}

TEST(WindowSettings, AFolderThatCantBeMadeIsAFailureNotACrash) {
    TempHome home;
    ASSERT_TRUE(PosixFiles("").write(home / "plain", "a file", false));
    EXPECT_FALSE(saveWindowPlace(home / "plain/vardle/window.json", WindowPlace{1, 2, 300, 300}));
}

// Each side is clamped to 48..16384 as a double, then cut to an int: 300.9 gives 300, 47.5 rises
// to 48, and 2147483648, one past the largest int, becomes 16384.
TEST(WindowSettings, APagesSizeIsClampedAsANumberOfAnySize) {
    using Size = std::optional<std::pair<int, int>>;
    struct Case {
        const char* json;
        Size size;
    } cases[] = {
        {"[300, 200]", Size({300, 200})},
        {"[1e300, 1e300]", Size({kWindowMaxSide, kWindowMaxSide})},
        {"[2147483648, 100]", Size({kWindowMaxSide, 100})},
        {"[-1e300, -2147483649]", Size({kWindowMinSide, kWindowMinSide})},
        {"[300.9, 47.5]", Size({300, kWindowMinSide})},
        {"[300]", std::nullopt},
        {"[300, \"200\"]", std::nullopt},
        {"{\"width\": 300}", std::nullopt},
    };
    for (auto& c : cases) {
        auto parsed = parseJson(c.json);
        // Must parse first, so that an expected nullopt comes from the size check and not from bad
        // JSON.
        ASSERT_TRUE(std::holds_alternative<Json>(parsed)) << c.json;
        EXPECT_EQ(windowSizeFrom(std::get<Json>(parsed)), c.size) << c.json;
    }
    // JSON has no NaN; a page's number can still be one on the way in.
    Json nan(Json::Array{Json(std::nan("")), Json(100.0)});
    // std::clamp would hand NaN back unchanged, and converting that to int is undefined.
    EXPECT_EQ(windowSizeFrom(nan), std::nullopt);
}

}  // namespace
}  // namespace vardle
