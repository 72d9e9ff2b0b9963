#include "host/metrics_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/test_machine.h"

namespace vardle {
namespace {

using vardle::testing::TempHome;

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

TEST(MetricsText, WritesTheOlderTextFormatWhenAskedFor) {
    std::string text = renderMetrics(sample(), MetricsFormat::Prometheus);
    EXPECT_NE(text.find("# TYPE vardle_network_received_bytes_total counter\n"), std::string::npos);
    EXPECT_NE(text.find("# HELP vardle_load1 Load \"now\".\\\\\n"), std::string::npos);
    EXPECT_EQ(text.find("# UNIT"), std::string::npos);
    EXPECT_EQ(text.find("# EOF"), std::string::npos);
    EXPECT_EQ(text.find("vardle_empty"), std::string::npos);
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
        ASSERT_TRUE(a) << c.text;
        EXPECT_EQ(a->address, c.address);
        EXPECT_EQ(a->port, c.port);
        EXPECT_EQ(a->loopback(), c.loopback) << c.text;
    }
    for (const char* bad : {"", "9747", "localhost:9747", "127.0.0.1:", "127.0.0.1:0",
                            "127.0.0.1:65536", "127.0.0.1:80x", "::1:80", "[::1]80", "[x]:80"})
        EXPECT_FALSE(parseListenAddress(bad)) << bad;
}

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
    EXPECT_EQ(readTokenFile(path, why), "s3cret-token");
    files.write(path, "two words\n", false);
    EXPECT_FALSE(readTokenFile(path, why));
    EXPECT_FALSE(readTokenFile(home / "missing", why));
    EXPECT_FALSE(readTokenFile(home.path(), why));

    EXPECT_TRUE(bearerMatches("Bearer s3cret", "s3cret"));
    EXPECT_TRUE(bearerMatches("bearer s3cret", "s3cret"));
    for (const char* bad : {"", "Bearer", "Bearer ", "Bearer s3cre", "Bearer s3cret ",
                            "Basic s3cret", "Bearer S3CRET"})
        EXPECT_FALSE(bearerMatches(std::string_view(bad), "s3cret")) << bad;
    EXPECT_FALSE(bearerMatches(std::nullopt, "s3cret"));
}

}  // namespace
}  // namespace vardle
