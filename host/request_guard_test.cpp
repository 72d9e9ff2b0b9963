/*
 * Pins down the exact-match rules of the request checks, mostly by near misses that a prefix or
 * partial comparison would let through.
 */
#include "host/request_guard.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace vardle {
namespace {

TEST(RequestGuard, AcceptsOnlyTheLoopbackNameAndPortServed) {
    struct Case {
        const char* host;
        bool allowed;
    } cases[] = {
        {"127.0.0.1:8123", true},
        {"localhost:8123", true},
        {"127.0.0.1:8124", false},
        {"127.0.0.1", false},
        {"attacker.example:8123", false},
        {"127.0.0.1:8123.attacker.example", false},
        {"[::1]:8123", false},
        {"", false},
    };
    // The host is printed on failure, since the line number is the same for every row.
    for (auto& c : cases) EXPECT_EQ(hostAllowed(c.host, 8123), c.allowed) << c.host;
}

TEST(RequestGuard, AcceptsOnlyThePagesOwnOrigin) {
    EXPECT_TRUE(originAllowed("http://127.0.0.1:8123", "127.0.0.1:8123"));
    EXPECT_FALSE(originAllowed("http://127.0.0.1:9000", "127.0.0.1:8123"));
    EXPECT_FALSE(originAllowed("https://127.0.0.1:8123", "127.0.0.1:8123"));
    // Browsers send the text "null" for an origin they won't name, such as a sandboxed frame's.
    EXPECT_FALSE(originAllowed("null", "127.0.0.1:8123"));
}

TEST(RequestGuard, FindsOneQueryValueAmongOthersAndComparesSecretsWhole) {
    EXPECT_EQ(queryValue("x=1&page=ff", "page"), "ff");
    // "pages" begins with "page", so a prefix match would wrongly find it.
    EXPECT_EQ(queryValue("pages=ff", "page"), std::nullopt);
    EXPECT_EQ(queryValue("", "page"), std::nullopt);
    std::string secret = makeSecret();
    EXPECT_EQ(secret.size(), 64u);
    EXPECT_NE(secret, makeSecret());
    EXPECT_TRUE(sameSecret(secret, secret));
    // The first 63 characters agree, so only the length check can refuse this one.
    EXPECT_FALSE(sameSecret(secret, secret.substr(0, 63)));
    EXPECT_FALSE(sameSecret("", ""));
}

}  // namespace
}  // namespace vardle
