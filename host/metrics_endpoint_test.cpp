/*
 * Tests checkScrape on hand-built requests, with no server or socket. One test takes a loopback
 * listener without a token, where the Host decides; the other takes a wildcard listener with a
 * token, where the Authorization header does.
 */
#include "host/metrics_endpoint.h"

#include <gtest/gtest.h>

namespace vardle {
namespace {

// Header names are stored in lower case, as checkScrape looks them up. Without an authorization
// argument the header is left out altogether, which is not the same as an empty one.
IncomingRequest request(std::string method, std::string path, std::string host,
                        std::optional<std::string> authorization = std::nullopt) {
    IncomingRequest r;
    r.method = std::move(method);
    r.path = std::move(path);
    r.headers.emplace_back("host", std::move(host));
    if (authorization) r.headers.emplace_back("authorization", *authorization);
    return r;
}

// Each refused case breaks one rule and keeps the others, so its status shows which check
// answered.
TEST(MetricsEndpoint, LetsThroughOnlyScrapesOfThisMachinesLoopback) {
    ListenAddress loopback{"127.0.0.1", 9747};
    struct Case {
        IncomingRequest r;
        int status;  // 0: let through
    } cases[] = {
        {request("GET", "/metrics", "127.0.0.1:9747"), 0},
        {request("HEAD", "/metrics", "localhost:9747"), 0},
        {request("GET", "/metrics", "[::1]:9747"), 0},
        {request("GET", "/metrics", "rebound.example:9747"), 403},
        {request("GET", "/metrics", "127.0.0.1:9748"), 403},
        {request("GET", "/metrics", "127.0.0.1"), 403},
        {request("POST", "/metrics", "127.0.0.1:9747"), 405},
        {request("GET", "/", "127.0.0.1:9747"), 404},
    };
    for (auto& c : cases) {
        auto refused = checkScrape(c.r, loopback, std::nullopt);
        EXPECT_EQ(refused ? refused->status : 0, c.status) << c.r.method << " " << c.r.path;
    }
    // The helper sets no content length, so the body case is built apart from a request that would
    // otherwise pass.
    IncomingRequest withBody = request("GET", "/metrics", "127.0.0.1:9747");
    withBody.contentLength = 10;
    EXPECT_EQ(checkScrape(withBody, loopback, std::nullopt)->status, 413);
}

TEST(MetricsEndpoint, OffTheLoopbackNeedsTheBearerToken) {
    // The first octet is 0, not 127, so this counts as off the loopback and the Host check is
    // skipped.
    ListenAddress any{"0.0.0.0", 9747};
    std::optional<std::string> token = "s3cret";
    // Any Host will do off the loopback (the scraper names the machine as it knows it).
    EXPECT_FALSE(
        checkScrape(request("GET", "/metrics", "desk.lan:9747", "Bearer s3cret"), any, token));
    // No header, a wrong token, and the right token without its scheme.
    for (std::optional<std::string> bad :
         {std::optional<std::string>(), std::optional<std::string>("Bearer wrong"),
          std::optional<std::string>("s3cret")}) {
        auto refused = checkScrape(request("GET", "/metrics", "desk.lan:9747", bad), any, token);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 401);
    }
    // Before the path is looked at: a stranger learns nothing of what is there.
    EXPECT_EQ(checkScrape(request("GET", "/other", "desk.lan:9747"), any, token)->status, 401);
}

}  // namespace
}  // namespace vardle
