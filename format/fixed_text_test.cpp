/*
 * Takes snprintf's text as the reference for fixedText, so no expected text is written by hand.
 * Chosen edge values run with 0 to 4 decimals; then a sweep of megabyte counts and a seeded random
 * run cover the common range in bulk with 0 or 2 decimals. The chosen values use EXPECT and report
 * all mismatches, while the bulk loops use ASSERT and stop at the first.
 */
#include "format/fixed_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <random>

namespace vardle {
namespace {

std::string printed(double v, int decimals, const char* suffix) {
    // Large enough for the longest text asked for here: 1e300 takes 301 digits, then a point, four
    // decimals and the suffix.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f%s", decimals, v, suffix);
    return buf;
}

// The same text as printf for every kind of value the panels format: halves (which go to the
// even neighbour), values just beside them, the memory panel's megabytes over 1024 as floats,
// shares in percent, and the odd ones printf keeps for itself.
TEST(FixedText, MatchesPrintfEverywhere) {
    // With two decimals 0.125 is an exact half and gives 0.12, but 2.675 is stored slightly below
    // its half and gives 2.67. 1125899906842623 is 2^50 - 1, the last whole number before printf
    // takes over.
    for (double v : std::initializer_list<double>{0.0,
                                                  0.5,
                                                  1.5,
                                                  2.5,
                                                  0.125,
                                                  0.375,
                                                  1.005,
                                                  2.675,
                                                  99.5,
                                                  100.0,
                                                  4.95,
                                                  5.5,
                                                  0.0004,
                                                  1e-300,
                                                  1e15,
                                                  1125899906842623.0,
                                                  1e300,
                                                  -0.0,
                                                  -1.5,
                                                  std::nan(""),
                                                  HUGE_VAL,
                                                  -HUGE_VAL,
                                                  std::nextafter(0.5, 0.0),
                                                  std::nextafter(0.5, 1.0)})
        for (int d = 0; d <= 4; ++d) EXPECT_EQ(fixedText(v, d, "%"), printed(v, d, "%")) << v;
    // 7 shares no factor with 1024, so the sweep meets every remainder of 1024. It includes exact
    // halves: 896 gives 0.875, which becomes 0.88.
    for (int mb = 0; mb < 300000; mb += 7) {
        double g = static_cast<double>(static_cast<float>(mb) * (1.0f / 1024.0f));
        ASSERT_EQ(fixedText(g, 2, "G"), printed(g, 2, "G")) << mb;
    }
    // The fixed seed repeats the same values on the next run, so a failure can be reproduced.
    std::mt19937_64 rng(15);
    std::uniform_real_distribution<float> share(0.0f, 100.0f);
    std::uniform_real_distribution<double> wide(0.0, 1e12);
    for (int i = 0; i < 200000; ++i) {
        double s = static_cast<double>(share(rng)), w = wide(rng);
        ASSERT_EQ(fixedText(s, 0, "%"), printed(s, 0, "%")) << s;
        ASSERT_EQ(fixedText(s, 2), printed(s, 2, "")) << s;
        ASSERT_EQ(fixedText(w, 2), printed(w, 2, "")) << w;
        ASSERT_EQ(fixedText(w * 0.11, 0), printed(w * 0.11, 0, "")) << w;
    }
}

}  // namespace
}  // namespace vardle
