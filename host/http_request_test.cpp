/*
 * Feeds literal bytes to parseRequestHead and checks the outcome, the parsed fields and the
 * questions a request answers about its connection, then checks the bytes serializeResponse
 * produces. No socket is involved: each request is one string, passed whole or deliberately cut
 * short, and nothing carries over from one test to the next.
 */
#include "host/http_request.h"

#include <gtest/gtest.h>

namespace vardle {
namespace {

TEST(HttpRequestHead, ReadsWhatABrowserSendsAndRefusesTheRest) {
    struct Case {
        const char* what;
        std::string bytes;
        HeadParse::Outcome outcome;
        int status;
    } cases[] = {
        {"a GET", "GET /a?b=1 HTTP/1.1\r\nHost: h\r\n\r\n", HeadParse::Complete, 0},
        {"bare line feeds", "GET / HTTP/1.1\nHost: h\n\n", HeadParse::Complete, 0},
        {"HTTP/1.0 without Host", "GET / HTTP/1.0\r\n\r\n", HeadParse::Complete, 0},
        {"not yet whole", "GET / HTTP/1.1\r\nHost: h\r\n", HeadParse::Incomplete, 0},
        {"nothing yet", "", HeadParse::Incomplete, 0},
        {"no Host", "GET / HTTP/1.1\r\n\r\n", HeadParse::Bad, 400},
        {"two Hosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", HeadParse::Bad, 400},
        {"absolute target", "GET http://evil.example/ HTTP/1.1\r\nHost: h\r\n\r\n", HeadParse::Bad,
         400},
        {"HTTP/2", "GET / HTTP/2.0\r\nHost: h\r\n\r\n", HeadParse::Bad, 505},
        {"a space too many", "GET / x HTTP/1.1\r\nHost: h\r\n\r\n", HeadParse::Bad, 400},
        {"folded header", "GET / HTTP/1.1\r\nHost: h\r\n x\r\n\r\n", HeadParse::Bad, 400},
        {"no colon", "GET / HTTP/1.1\r\nHost h\r\n\r\n", HeadParse::Bad, 400},
        {"control in value", std::string("GET / HTTP/1.1\r\nHost: h\x01\r\n\r\n"), HeadParse::Bad,
         400},
        {"chunked", "POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n",
         HeadParse::Bad, 411},
        {"two lengths",
         "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n",
         HeadParse::Bad, 400},
        {"negative length", "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: -1\r\n\r\n",
         HeadParse::Bad, 400},
        {"endless length",
         "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 99999999999999999999\r\n\r\n",
         HeadParse::Bad, 400},
        {"encoded slash", "GET /a%2f..%2fb HTTP/1.1\r\nHost: h\r\n\r\n", HeadParse::Bad, 400},
        {"encoded NUL", "GET /%00 HTTP/1.1\r\nHost: h\r\n\r\n", HeadParse::Bad, 400},
        {"cut escape", "GET /%4 HTTP/1.1\r\nHost: h\r\n\r\n", HeadParse::Bad, 400},
        {"too long", "GET / HTTP/1.1\r\nX: " + std::string(kMaxRequestHead, 'a'), HeadParse::Bad,
         431},
    };
    for (auto& c : cases) {
        // A fresh request for each case, so that fields left by an earlier one can't hide a
        // missing value.
        IncomingRequest r;
        HeadParse p = parseRequestHead(c.bytes, r);
        EXPECT_EQ(p.outcome, c.outcome) << c.what;
        // Only Bad sets a status; the 0 in the other rows is a filler and isn't compared.
        if (c.outcome == HeadParse::Bad) {
            EXPECT_EQ(p.status, c.status) << c.what;
        }
    }
    std::string many = "GET / HTTP/1.1\r\nHost: h\r\n";
    // With Host these make 65 headers, one above the limit. They take well under a kilobyte, so
    // the 431 comes from the count and not from the head's size, which has the same status.
    for (size_t i = 0; i < kMaxRequestHeaders; ++i) many += "X-" + std::to_string(i) + ": 1\r\n";
    IncomingRequest r;
    EXPECT_EQ(parseRequestHead(many + "\r\n", r).status, 431);
}

TEST(HttpRequestHead, GivesPathQueryHeadersAndWhereTheBodyStarts) {
    IncomingRequest r;
    // Each part tests a conversion: %63 is 6 * 16 + 3 = 99, the letter c; HOST must be found as
    // host; the spaces around its value must go; and the two bytes after the empty line are the
    // body.
    std::string bytes =
        "POST /_vardle/%63all?page=1 HTTP/1.1\r\nHOST:  127.0.0.1:80 \r\nContent-Length: 2\r\n"
        "Connection: keep-alive, Upgrade\r\nUpgrade: WebSocket\r\n\r\n{}";
    HeadParse p = parseRequestHead(bytes, r);
    ASSERT_EQ(p.outcome, HeadParse::Complete);
    // used counts the empty line too, so the body begins exactly there. The parser leaves r.body
    // empty for the caller to fill.
    EXPECT_EQ(bytes.substr(p.used), "{}");
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/_vardle/call");
    EXPECT_EQ(r.query, "page=1");
    EXPECT_EQ(r.header("host"), "127.0.0.1:80");
    EXPECT_EQ(r.contentLength, 2u);
    // The Connection list is read element by element: it holds no close, so the connection stays
    // open.
    EXPECT_TRUE(r.keepAlive());
    EXPECT_FALSE(r.wantsWebSocket());  // a POST is no handshake
    // Changing the method alone is enough, which shows that WebSocket matched without regard to
    // case and that Upgrade was found as the second element of Connection.
    r.method = "GET";
    EXPECT_TRUE(r.wantsWebSocket());

    IncomingRequest old;
    ASSERT_EQ(parseRequestHead("GET / HTTP/1.0\r\n\r\n", old).outcome, HeadParse::Complete);
    // Without a Connection header the version decides, and HTTP/1.0 closes.
    EXPECT_FALSE(old.keepAlive());
    IncomingRequest closing;
    ASSERT_EQ(
        parseRequestHead("GET / HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n", closing).outcome,
        HeadParse::Complete);
    EXPECT_FALSE(closing.keepAlive());
}

TEST(HttpResponse, CarriesItsLengthAndLeavesTheBodyOutForHead) {
    HttpResponse r = HttpResponse::text(404, "not found\n");
    r.close = true;
    std::string full = serializeResponse(r, false);
    // rfind from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(full.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u);
    EXPECT_NE(full.find("Content-Length: 10\r\n"), std::string::npos);
    EXPECT_NE(full.find("Connection: close\r\n"), std::string::npos);
    // The body is 10 bytes with its line feed, the number announced in Content-Length.
    EXPECT_EQ(full.substr(full.size() - 10), "not found\n");
    std::string head = serializeResponse(r, true);
    // Ending in the empty line shows that no body follows, while the length below still describes
    // the one left out.
    EXPECT_EQ(head.substr(head.size() - 4), "\r\n\r\n");
    EXPECT_NE(head.find("Content-Length: 10\r\n"), std::string::npos);
}

}  // namespace
}  // namespace vardle
