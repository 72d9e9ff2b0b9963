/*
 * Runs canned responses through HttpResponseReader and checks where each one completes or fails.
 * For the table test, read cuts the bytes into pieces, feeds them, signals the close and packs the
 * result into one Outcome to compare. Each row runs at several piece sizes, because a connection
 * may cut a line or a body anywhere. The last test drives a reader by hand, to see the states
 * between pieces that read does not report.
 */
#include "platform/linux/http_response.h"

#include <gtest/gtest.h>

#include <limits>

namespace vardle::linux_source {
namespace {

using State = HttpResponseReader::State;

struct Outcome {
    State state;
    int status;
    std::string body;
    bool operator==(const Outcome&) const = default;
};

// GoogleTest prints an Outcome through this when a comparison fails. The state shows as its enum
// position: 2 is Complete, 3 is Failed.
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << "state " << static_cast<int>(o.state) << " status " << o.status << " body \""
              << o.body << "\"";
}

// The bytes in pieces of `step` (0: all at once), then the close.
Outcome read(std::string_view bytes, size_t maxBody, size_t step) {
    HttpResponseReader reader(maxBody);
    std::string body;
    // With step 0 the index jumps by the full size, so the loop runs once. Empty input feeds
    // nothing, and the close alone decides.
    for (size_t at = 0; at < bytes.size(); at += step ? step : bytes.size())
        reader.feed(bytes.substr(at, step ? step : bytes.size()), body);
    // A response already complete stays so; one still in its head, or short of its length or last
    // chunk, turns to Failed here.
    State state = reader.closed();
    // The reader appends body bytes as they come, so a failed response may leave a partial body.
    // Blanking it lets failures compare equal whatever had arrived.
    return {state, reader.status(), state == State::Complete ? body : ""};
}

const std::string kHead = "HTTP/1.1 200 OK\r\n";
// kHead is 17 bytes long, so kChunked.substr(17) in the table is the coding field and the blank
// line without the status line.
const std::string kChunked = kHead + "Transfer-Encoding: chunked\r\n\r\n";

TEST(HttpResponseReader, ReadsABodyOnlyWhereItsFramingSaysItEnds) {
    // Lifts the body bound, so that a row fails by the 64-bit overflow checks or by the early
    // close and not by its size.
    constexpr size_t kAny = std::numeric_limits<size_t>::max();
    // Status 0 means the failure came before a final head was whole; the 101 row lands here too,
    // as its status is not published.
    const Outcome failed{State::Failed, 0, ""};
    // Status 200 means the head was read to its blank line and the framing or the body failed
    // afterwards.
    const Outcome failed200{State::Failed, 200, ""};
    struct Case {
        const char* what;
        std::string bytes;
        // Counts the whole decoded body, not one chunk: sizes 20 and 21 in hexadecimal are 32 + 33
        // = 65, so a bound of 64 fails at the second size line.
        size_t maxBody;
        Outcome expected;
    } cases[] = {
        {"length", kHead + "Content-Length: 5\r\n\r\nhello", 64, {State::Complete, 200, "hello"}},
        {"bytes after the length are not the body",
         kHead + "Content-Length: 2\r\n\r\nhello",
         64,
         {State::Complete, 200, "he"}},
        {"the same length twice",
         kHead + "Content-Length: 5, 5\r\nContent-length: 5\r\n\r\nhello",
         64,
         {State::Complete, 200, "hello"}},
        {"a length longer than the body", kHead + "Content-Length: 10\r\n\r\nhello", 64, failed200},
        {"a length over the bound", kHead + "Content-Length: 65\r\n\r\n", 64, failed200},
        {"two lengths", kHead + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nhello", 64,
         failed200},
        {"a length not a number", kHead + "Content-Length: 5x\r\n\r\nhello", 64, failed200},
        {"a length beyond 64 bits", kHead + "Content-Length: 99999999999999999999\r\n\r\n", kAny,
         failed200},
        {"a length and a coding",
         kHead + "Content-Length: 5\r\n" + kChunked.substr(17) + "0\r\n\r\n", 64, failed200},
        {"another coding", kHead + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", 64,
         failed200},
        {"chunked, extensions and a trailer",
         kChunked + "4;part=1;x=\"y\"\r\n203.\r\nA \r\n0.113.7\nab\r\n0\r\nX-Check: 1\r\n\r\n",
         64,
         {State::Complete, 200, "203.0.113.7\nab"}},
        {"chunked with leading zeros",
         kChunked + "0004\r\nabcd\r\n000\r\n\r\n",
         64,
         {State::Complete, 200, "abcd"}},
        {"a chunk of 2^64 - 1 bytes", kChunked + "FFFFFFFFFFFFFFFF\r\nabc", 64 * 1024, failed200},
        {"a chunk of 2^64 - 1 bytes, unbounded", kChunked + "FFFFFFFFFFFFFFFF\r\nabc", kAny,
         failed200},
        {"a chunk size beyond 64 bits", kChunked + "10000000000000000\r\nabc", kAny, failed200},
        {"chunks over the bound", kChunked + "20\r\n" + std::string(32, 'x') + "\r\n21\r\n", 64,
         failed200},
        {"cut before the last chunk", kChunked + "4\r\n203.\r\n", 64, failed200},
        {"cut in the trailer", kChunked + "4\r\n203.\r\n0\r\nX-Check: 1\r\n", 64, failed200},
        {"a chunk longer than its size", kChunked + "4\r\n203.0\r\n0\r\n\r\n", 64, failed200},
        {"chunk lines ended by LF", kChunked + "4\n203.\n0\n\n", 64, failed200},
        {"a chunk ended by CR", kChunked + "4\r\n203.\r0\r\n\r\n", 64, failed200},
        {"a chunk size not hexadecimal", kChunked + "4g\r\n203.\r\n0\r\n\r\n", 64, failed200},
        {"no chunk size", kChunked + ";x\r\n\r\n", 64, failed200},
        {"a trailer that is not a field", kChunked + "0\r\nnot a field\r\n\r\n", 64, failed200},
        {"up to the close", kHead + "\r\nhello", 64, {State::Complete, 200, "hello"}},
        {"up to the close, over the bound", kHead + "\r\n" + std::string(65, 'x'), 64, failed200},
        {"no content",
         "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n",
         64,
         {State::Complete, 204, ""}},
        {"an interim answer first",
         "HTTP/1.1 100 Continue\r\n\r\n" + kHead + "\r\nhi",
         64,
         {State::Complete, 200, "hi"}},
        {"HTTP/1.0, no reason",
         "HTTP/1.0 404\r\nContent-Length: 2\r\n\r\nno",
         64,
         {State::Complete, 404, "no"}},
        {"a switch of protocols", "HTTP/1.1 101 Switching\r\n\r\n", 64, failed},
        {"HTTP/2", "HTTP/2 200 OK\r\n\r\nhello", 64, failed},
        {"a status of two digits", "HTTP/1.1 20 OK\r\n\r\nhello", 64, failed},
        {"head lines ended by LF", "HTTP/1.1 200 OK\nContent-Length: 1\n\nx", 64, failed},
        {"a folded field", kHead + "X-A: 1\r\n folded\r\n\r\nhi", 64, failed},
        {"a blank before the colon", kHead + "X-A : 1\r\n\r\nhi", 64, failed},
        {"a control character in a field", kHead + "X-A: 1\x01\r\n\r\nhi", 64, failed},
        {"an oversized head", kHead + "X-A: " + std::string(40 * 1024, 'a') + "\r\n\r\n", 64,
         failed},
        {"cut in the head", kHead + "Content-Len", 64, failed},
        {"nothing", "", 64, failed},
        {"garbage", std::string("\x01\x02\xff garbage\r\n\r\n", 15), 64, failed},
    };
    // Step 1 splits every CRLF and number, and step 7 cuts at shifting places; the outcome must
    // match that of one piece, which holds only if the reader keeps its partial line and counts
    // between feeds.
    for (auto& c : cases)
        for (size_t step : {0, 1, 7})
            EXPECT_EQ(read(c.bytes, c.maxBody, step), c.expected) << c.what << ", step " << step;
}

// Leaves out closed(), so Complete can come only from the byte count.
TEST(HttpResponseReader, CompleteAtItsLengthWithoutWaitingForTheClose) {
    HttpResponseReader reader(64);
    std::string body;
    // Both fields are whole, but without the blank line the head is still open and no status is
    // set.
    EXPECT_EQ(reader.feed(kHead + "Location: /next\r\nContent-Length: 2\r\n", body), State::Head);
    EXPECT_FALSE(reader.headRead());
    // One piece ends the head and brings the first of two body bytes, so the rest of a piece must
    // pass on to the body.
    EXPECT_EQ(reader.feed("\r\nh", body), State::Body);
    // The lower-case name finds the field sent as Location.
    EXPECT_EQ(reader.header("location"), "/next");
    EXPECT_EQ(reader.header("Retry-After"), std::nullopt);
    EXPECT_EQ(reader.feed("i", body), State::Complete);
    EXPECT_EQ(body, "hi");
}

}  // namespace
}  // namespace vardle::linux_source
