/*
 * Tests the rendering of metrics, the choice of format, the parsing of listen addresses, and the
 * reading and matching of the bearer token. The rendering tests work on values built in memory,
 * two of them on the families of sample(); the token test writes real files in a temporary home,
 * because file type, mode and length are part of what is checked.
 */
#include "host/metrics_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/text.h"
#include "tests/support/test_machine.h"

namespace vardle {
namespace {

using vardle::testing::TempHome;

// One family for each path through renderMetrics: a gauge with a unit and a label value that needs
// all three escapes, a counter, a family without samples, and a gauge with no unit whose help
// holds quotes and a backslash.
Metrics sample() {
    return {
        MetricFamily{"vardle_memory_bytes",
                     MetricFamily::Type::Gauge,
                     "bytes",
                     "Memory by kind.",
                     {{{{"kind", "free"}}, 1048576}, {{{"kind", "a\"b\\c\nd"}}, 0.5}}},
        MetricFamily{"vardle_network_received_bytes",
                     MetricFamily::Type::Counter,
                     "bytes",
                     "Bytes received.",
                     {{{{"interface", "eth0"}}, 12345678901234.0}}},
        MetricFamily{"vardle_empty", MetricFamily::Type::Gauge, "", "Nothing to give.", {}},
        gauge("vardle_load1", "", "Load \"now\".\\", 2.5),
    };
}

// Compares the whole text, so the order of families and lines counts as well. vardle_empty leaves
// no trace, vardle_load1 has no UNIT line as its unit is empty, and "_total" is on the counter's
// sample but not on its HELP, TYPE and UNIT lines.
TEST(MetricsText, WritesOpenMetricsWithUnitsCountersAndTheEnd) {
    EXPECT_EQ(renderMetrics(sample(), MetricsFormat::OpenMetrics),
              "# HELP vardle_memory_bytes Memory by kind.\n"
              "# TYPE vardle_memory_bytes gauge\n"
              "# UNIT vardle_memory_bytes bytes\n"
              "vardle_memory_bytes{kind=\"free\"} 1048576\n"
              "vardle_memory_bytes{kind=\"a\\\"b\\\\c\\nd\"} 0.5\n"
              "# HELP vardle_network_received_bytes Bytes received.\n"
              "# TYPE vardle_network_received_bytes counter\n"
              "# UNIT vardle_network_received_bytes bytes\n"
              "vardle_network_received_bytes_total{interface=\"eth0\"} 12345678901234\n"
              "# HELP vardle_load1 Load \\\"now\\\".\\\\\n"
              "# TYPE vardle_load1 gauge\n"
              "vardle_load1 2.5\n"
              "# EOF\n");
}

// Checks just what differs from OpenMetrics: "_total" in the counter's TYPE line, quotes left
// alone in help while the backslash is still doubled, and no UNIT or EOF lines.
TEST(MetricsText, WritesTheOlderTextFormatWhenAskedFor) {
    std::string text = renderMetrics(sample(), MetricsFormat::Prometheus);
    EXPECT_NE(text.find("# TYPE vardle_network_received_bytes_total counter\n"), std::string::npos);
    EXPECT_NE(text.find("# HELP vardle_load1 Load \"now\".\\\\\n"), std::string::npos);
    EXPECT_EQ(text.find("# UNIT"), std::string::npos);
    EXPECT_EQ(text.find("# EOF"), std::string::npos);
    EXPECT_EQ(text.find("vardle_empty"), std::string::npos);
    // Naming OpenMetrics is enough, whatever else the list offers; a missing header falls back to
    // the older format.
    EXPECT_EQ(negotiateMetricsFormat("application/openmetrics-text;version=1.0.0,text/plain;q=0.5"),
              MetricsFormat::OpenMetrics);
    EXPECT_EQ(negotiateMetricsFormat("text/plain;version=0.0.4"), MetricsFormat::Prometheus);
    EXPECT_EQ(negotiateMetricsFormat(std::nullopt), MetricsFormat::Prometheus);
}

TEST(MetricsText, ReadsListenAddresses) {
    struct Case {
        const char* text;
        const char* address;
        int port;
        bool loopback;
    } cases[] = {
        {"127.0.0.1:9747", "127.0.0.1", 9747, true},
        {"127.1.2.3:1", "127.1.2.3", 1, true},
        {"0.0.0.0:9747", "0.0.0.0", 9747, false},
        {"[::1]:80", "::1", 80, true},
        {"[::]:80", "::", 80, false},
        {"10.0.0.5:65535", "10.0.0.5", 65535, false},
    };
    for (auto& c : cases) {
        auto a = parseListenAddress(c.text);
        // Stops the test here on a failed parse, since the next lines dereference the result.
        ASSERT_TRUE(a) << c.text;
        EXPECT_EQ(a->address, c.address);
        EXPECT_EQ(a->port, c.port);
        EXPECT_EQ(a->loopback(), c.loopback) << c.text;
    }
    // Each breaks one rule: no colon, a name instead of an address, an empty port, ports just
    // outside 1 to 65535, trailing text, IPv6 without brackets, no colon after the bracket, and
    // brackets around something that is no address.
    for (const char* bad : {"", "9747", "localhost:9747", "127.0.0.1:", "127.0.0.1:0",
                            "127.0.0.1:65536", "127.0.0.1:80x", "::1:80", "[::1]80", "[x]:80"})
        EXPECT_FALSE(parseListenAddress(bad)) << bad;
}

// The two collector families are kept apart by another one, so they come out together only if
// renderMetrics merges by name and not just by neighbour. The device values hold bytes that can't
// occur in UTF-8, a three-byte sequence cut after two, and an encoded surrogate. The "0" is a
// literal of its own because a hex escape would take it in as another digit.
TEST(MetricsText, KeepsLabelValuesUtf8AndFamiliesOfOneNameTogether) {
    Metrics m{collectorSuccess("cpu", true),
              MetricFamily{"vardle_network_receive_bytes",
                           MetricFamily::Type::Counter,
                           "bytes",
                           "Bytes received.",
                           {{{{"device",
                               "w\xff\xfe"
                               "0"}},
                             1},
                            {{{"device", "\xc3\xa9t\xe2\x82"}}, 2},
                            {{{"device", "\xed\xa0\x80"}}, 3}}},
              collectorSuccess("netdev", false)};
    for (auto format : {MetricsFormat::Prometheus, MetricsFormat::OpenMetrics}) {
        std::string text = renderMetrics(m, format);
        EXPECT_TRUE(isValidUtf8(text));
        EXPECT_NE(text.find("{device=\"w\xef\xbf\xbd\xef\xbf\xbd"
                            "0\"} 1\n"),
                  std::string::npos)
            << text;
        // A cut sequence is one bad byte each; a surrogate is no character.
        EXPECT_NE(text.find("\xc3\xa9t\xef\xbf\xbd\xef\xbf\xbd\"} 2"), std::string::npos);
        EXPECT_NE(text.find("{device=\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"} 3"),
                  std::string::npos);
        // One HELP and TYPE for the collectors, both samples under it.
        size_t help = text.find("# HELP vardle_scrape_collector_success");
        // Searching on from just past the first match shows that there is no second HELP line.
        EXPECT_EQ(text.find("# HELP vardle_scrape_collector_success", help + 1), std::string::npos);
        // The samples stand on adjacent lines in the order of their families, cpu before netdev.
        EXPECT_NE(text.find("{collector=\"cpu\"} 1\nvardle_scrape_collector_success{"
                            "collector=\"netdev\"} 0\n"),
                  std::string::npos)
            << text;
    }
}

// Covers the file's mode first, then its content, then paths that are no readable regular file,
// and last the comparison with a header.
TEST(MetricsText, TakesATokenOnlyFromAFileOfItsOwnerAlone) {
    TempHome home;
    PosixFiles files(home.path());
    std::string why;
    std::string path = home / "token";
    files.write(path, "s3cret-token\n", false);
    ::chmod(path.c_str(), 0644);
    EXPECT_FALSE(readTokenFile(path, why));
    EXPECT_NE(why.find("chmod 600"), std::string::npos);
    ::chmod(path.c_str(), 0600);
    // The same content passes once the mode is 0600, so the mode alone caused the refusal above.
    // The table below needs the file to stay private through each rewrite, or the mode check would
    // answer first.
    EXPECT_EQ(readTokenFile(path, why), "s3cret-token");
    // A token of the whole 4 KiB is one; a byte more, or a second line, is refused with why,
    // never cut to what fits.
    struct Case {
        std::string text;
        const char* token;  // nullptr: refused
        const char* why;
    } cases[] = {
        {std::string(4095, 'k') + "\n", nullptr, nullptr},
        {std::string(4096, 'k'), nullptr, nullptr},
        {std::string(4097, 'k'), nullptr, "longer than 4096"},
        {std::string(4096, 'k') + "\n", nullptr, "longer than 4096"},
        {"s3cret\nother\n", nullptr, "more than one line"},
        {"s3cret\r\n", "s3cret", nullptr},
        {"two words\n", nullptr, "no token"},
        {"\n", nullptr, "no token"},
        {"s3\x01cret", nullptr, "no token"},
    };
    for (auto& c : cases) {
        files.write(path, c.text, false);
        // Cleared so that a message left by an earlier case can't satisfy this one.
        why.clear();
        auto token = readTokenFile(path, why);
        if (c.token) {
            EXPECT_EQ(token, c.token) << c.text.size();
        } else if (c.why) {
            EXPECT_FALSE(token) << c.text.size();
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
            // The reason is printed as one line after the program's name, so it must hold no line
            // feed.
            EXPECT_EQ(why.find('\n'), std::string::npos);
        } else {
            // With neither a token nor a reason in the case, the file must be accepted and give
            // its text up to the line feed. Where there is none, find returns npos and substr
            // takes the whole text. This covers the two cases at the limit: 4095 bytes and a line
            // feed, and 4096 bytes without one.
            EXPECT_TRUE(token && *token == c.text.substr(0, c.text.find('\n'))) << c.text.size();
        }
    }
    // A missing file fails at open; the home directory can be opened but isn't a regular file.
    EXPECT_FALSE(readTokenFile(home / "missing", why));
    EXPECT_FALSE(readTokenFile(home.path(), why));

    EXPECT_TRUE(bearerMatches("Bearer s3cret", "s3cret"));
    EXPECT_TRUE(bearerMatches("bearer s3cret", "s3cret"));
    // An empty header, the scheme without its space, no token, one character short, one too many,
    // another scheme, and the token in the wrong case: the scheme's case is free, the token's is
    // not.
    for (const char* bad : {"", "Bearer", "Bearer ", "Bearer s3cre", "Bearer s3cret ",
                            "Basic s3cret", "Bearer S3CRET"})
        EXPECT_FALSE(bearerMatches(std::string_view(bad), "s3cret")) << bad;
    EXPECT_FALSE(bearerMatches(std::nullopt, "s3cret"));
}

}  // namespace
}  // namespace vardle
