#include "platform/linux/gio_http.h"

#include <arpa/inet.h>
#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "network/network_panel.h"

namespace vardle::linux_source {
namespace {

// An HTTP server on the loopback, one behaviour per path:
//   /ok         200 with the address text
//   /missing    404 with an error page
//   /garbage    bytes that are not HTTP
//   /silent     reads the request and never answers
//   /big        200 with 200 KiB
//   /moved      302 to /ok on this server; /away 302 to another host name; /loop to itself
//   /chunked    200 with the address text in chunks, an extension and a trailer
//   /until-close 200 with the address text and no length: the body ends at the close
//   /chunk-huge /chunk-cut /chunk-bare-lf /short   200 with a body that does not end as
//               its framing says: a chunk of 2^64 - 1 bytes, a close before the last chunk,
//               lines ended by LF alone, a Content-Length longer than what is sent
//   /yourip.php whatever yourIp names of the above
class LoopbackServer {
  public:
    LoopbackServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 16);
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~LoopbackServer() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
        for (int fd : held_) ::close(fd);
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::string server() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::atomic<const char*> yourIp{"/ok"};

  private:
    void run() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 50) != 1) continue;
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::string request;
            char buf[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                pollfd q{fd, POLLIN, 0};
                if (::poll(&q, 1, 2000) != 1) break;
                ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, static_cast<size_t>(n));
            }
            std::string path = request.substr(4, request.find(' ', 4) - 4);
            if (path == "/yourip.php") path = yourIp.load();
            if (path == "/silent") {
                held_.push_back(fd);  // open and quiet until the server stops
                continue;
            }
            send(fd, answer(path));
            ::close(fd);
        }
    }
    std::string answer(const std::string& path) const {
        if (path == "/ok") return reply("200 OK", "203.0.113.7\n");
        if (path == "/missing") return reply("404 Not Found", "<html>Not Found</html>");
        if (path == "/big") return reply("200 OK", std::string(200 * 1024, '7'));
        if (path == "/garbage") return std::string("\x01\x02\xff garbage\r\n\r\n", 15);
        if (path == "/moved") return redirect("/ok");
        // The same socket under another name: a server of its own as far as the address goes.
        if (path == "/away") return redirect("http://localhost:" + std::to_string(port_) + "/ok");
        if (path == "/loop") return redirect("/loop");
        if (path == "/chunked")
            return chunked("4;part=1\r\n203.\r\n8\r\n0.113.7\n\r\n0\r\nX-Check: 1\r\n\r\n");
        if (path == "/until-close")
            return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n203.0.113.7\n";
        if (path == "/chunk-huge") return chunked("FFFFFFFFFFFFFFFF\r\n203.0.113.7\n");
        if (path == "/chunk-cut") return chunked("4\r\n203.\r\n");
        if (path == "/chunk-bare-lf") return chunked("4\n203.\n8\n0.113.7\n\n0\n\n");
        if (path == "/short")
            return "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: "
                   "close\r\n\r\n203.0.113.7\n";
        return reply("500 Internal Server Error", "");
    }
    static std::string chunked(const std::string& body) {
        return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + body;
    }
    static std::string redirect(const std::string& location) {
        return "HTTP/1.1 302 Found\r\nLocation: " + location +
               "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }
    static std::string reply(const std::string& status, const std::string& body) {
        return "HTTP/1.1 " + status +
               "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }
    static void send(int fd, const std::string& bytes) {
        for (size_t at = 0; at < bytes.size();) {
            ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return;
            at += static_cast<size_t>(n);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<int> held_;
};

HttpRequest request(const std::string& url, double timeout = 2) {
    HttpRequest r;
    r.url = url;
    r.timeoutSeconds = timeout;
    return r;
}

double secondsOf(const std::function<void()>& fn) {
    auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(GioHttpBlocking, AnswersWithStatusAndBodyAsSent) {
    LoopbackServer server;
    GioHttp http(std::nullopt);
    auto ok = http.get(request(server.url("/ok")));
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->body, "203.0.113.7\n");
    auto missing = http.get(request(server.url("/missing")));
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->status, 404);
}

TEST(GioHttpBlocking, FailsOnGarbageAnOversizedBodyOrANameThatNeverResolves) {
    LoopbackServer server;
    GioHttp http(std::nullopt);
    EXPECT_FALSE(http.get(request(server.url("/garbage"))).has_value());
    EXPECT_FALSE(http.get(request(server.url("/big"))).has_value());  // over 64 KiB
    EXPECT_FALSE(http.get(request("http://vardle-test.invalid/yourip.php")).has_value());
    EXPECT_FALSE(http.get(request("not a url")).has_value());
}

TEST(GioHttpBlocking, ASilentServerEndsAtTheDeadline) {
    LoopbackServer server;
    GioHttp http(std::nullopt);
    std::optional<HttpAnswer> answer;
    double took = secondsOf([&] { answer = http.get(request(server.url("/silent"), 0.5)); });
    EXPECT_FALSE(answer.has_value());
    EXPECT_GE(took, 0.45);  // it waited for the deadline, not a failure of its own
    EXPECT_LT(took, 30.0);  // and did not hang past it
}

TEST(GioHttpBlocking, TheMainLoopDoesNotRunWhileItWaits) {
    LoopbackServer server;
    GioHttp http(std::nullopt);
    bool ran = false;
    g_idle_add(
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &ran);
    http.get(request(server.url("/ok")));
    EXPECT_FALSE(ran);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_TRUE(ran);
}

struct Recorder : HttpDelegate {
    void response(int status) override { calls.push_back("response " + std::to_string(status)); }
    void data(const std::string& piece) override { body += piece; }
    void finished() override {
        calls.push_back("finished");
        over = true;
    }
    void failed() override {
        calls.push_back("failed");
        over = true;
    }
    std::vector<std::string> calls;
    std::string body;
    bool over = false;
};

void runUntil(const bool& over, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!over && std::chrono::steady_clock::now() < end)
        g_main_context_iteration(nullptr, FALSE);
}

TEST(GioHttpAsynchronous, ReportsResponsePiecesAndEndOnTheMainLoop) {
    LoopbackServer server;
    GioHttp http(std::nullopt);
    Recorder ok, missing, silent;
    ASSERT_NE(http.startGet(request(server.url("/ok")), ok), 0u);
    http.startGet(request(server.url("/missing")), missing);
    http.startGet(request(server.url("/silent"), 0.3), silent);
    EXPECT_TRUE(ok.calls.empty());  // nothing before the main loop runs
    runUntil(ok.over, 10);
    runUntil(missing.over, 10);
    runUntil(silent.over, 10);
    EXPECT_EQ(ok.calls, (std::vector<std::string>{"response 200", "finished"}));
    EXPECT_EQ(ok.body, "203.0.113.7\n");
    EXPECT_EQ(missing.calls, (std::vector<std::string>{"response 404", "finished"}));
    EXPECT_EQ(silent.calls, std::vector<std::string>{"failed"});
}

TEST(GioHttpAsynchronous, ABodyCutShortOrMisframedFailsAfterItsResponse) {
    LoopbackServer server;
    GioHttp http(std::nullopt);
    struct Case {
        const char* path;
        std::vector<std::string> calls;
    } cases[] = {{"/chunked", {"response 200", "finished"}},
                 {"/until-close", {"response 200", "finished"}},
                 {"/chunk-huge", {"response 200", "failed"}},
                 {"/chunk-cut", {"response 200", "failed"}},
                 {"/chunk-bare-lf", {"response 200", "failed"}},
                 {"/short", {"response 200", "failed"}}};
    for (auto& c : cases) {
        Recorder r;
        http.startGet(request(server.url(c.path)), r);
        runUntil(r.over, 10);
        EXPECT_EQ(r.calls, c.calls) << c.path;
    }
}

TEST(GioHttpAsynchronous, ACancelledRequestReportsNothing) {
    LoopbackServer server;
    Recorder r;
    {
        GioHttp http(std::nullopt);
        uint64_t id = http.startGet(request(server.url("/ok")), r);
        http.cancel(id);
        http.cancel(id);     // twice is harmless
        http.cancel(12345);  // as is an unknown id
        Recorder gone;
        http.startGet(request(server.url("/silent")), gone);
    }  // destroyed with a request in flight
    bool never = false;
    runUntil(never, 0.3);
    EXPECT_TRUE(r.calls.empty());
}

TEST(GioHttp, FollowsARedirectOnlyToTheSameServer) {
    LoopbackServer server;
    GioHttp http(std::nullopt);
    auto moved = http.get(request(server.url("/moved")));
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->status, 200);
    EXPECT_EQ(moved->body, "203.0.113.7\n");
    EXPECT_FALSE(http.get(request(server.url("/away"))).has_value());
    EXPECT_FALSE(http.get(request(server.url("/loop"))).has_value());

    Recorder same, away;
    http.startGet(request(server.url("/moved")), same);
    http.startGet(request(server.url("/away")), away);
    runUntil(same.over, 10);
    runUntil(away.over, 10);
    EXPECT_EQ(same.calls, (std::vector<std::string>{"response 200", "finished"}));
    EXPECT_EQ(away.calls, std::vector<std::string>{"failed"});
}

// A certificate for 127.0.0.1 that no authority signed, made for this test alone (its key
// guards nothing).
constexpr char kSelfSignedPem[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBmzCCAUGgAwIBAgIUXDceTQ2gCuU7uQq/s/ErC9uwqdYwCgYIKoZIzj0EAwIw\n"
    "FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxOTAwMzA0NVoYDzIxMjYxMTI1\n"
    "MDAzMDQ1WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO\n"
    "PQMBBwNCAAR3o0BQGnuku/yrKJAr3nlNeOR5lN+uua4+fLSN9FYagCME8J5/ZCAX\n"
    "Ylzvr+DUJMR7pqdbMDwkOjfOaATj4rK+o28wbTAdBgNVHQ4EFgQUV9MDXCOvZSJY\n"
    "7AT0JAE5TjOH+sEwHwYDVR0jBBgwFoAUV9MDXCOvZSJY7AT0JAE5TjOH+sEwDwYD\n"
    "VR0TAQH/BAUwAwEB/zAaBgNVHREEEzARhwR/AAABgglsb2NhbGhvc3QwCgYIKoZI\n"
    "zj0EAwIDSAAwRQIgQkoLIJgsegnH0NW3OGBVrPulotiVYa+EK1+bdx+ysGECIQCq\n"
    "UVOMPztm86S+NyUcqmK9LlOsk3baiZCjWmjn/6n9MQ==\n"
    "-----END CERTIFICATE-----\n"
    "-----BEGIN PRIVATE KEY-----\n"
    "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgW93HK4MeYmQDXWrB\n"
    "VWJgIZN5B+NkUP3l4Ps+qBEdREWhRANCAAR3o0BQGnuku/yrKJAr3nlNeOR5lN+u\n"
    "ua4+fLSN9FYagCME8J5/ZCAXYlzvr+DUJMR7pqdbMDwkOjfOaATj4rK+\n"
    "-----END PRIVATE KEY-----\n";

// A TLS server on the loopback with that certificate. It notes the first byte the client
// sent (22 opens a TLS handshake) and whether the handshake went through.
class SelfSignedTlsServer {
  public:
    SelfSignedTlsServer() {
        certificate_ = g_tls_certificate_new_from_pem(kSelfSignedPem, -1, nullptr);
        listener_ = g_socket_listener_new();
        GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
        GSocketAddress* any = g_inet_socket_address_new(loopback, 0);
        GSocketAddress* bound = nullptr;
        g_socket_listener_add_address(listener_, any, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP,
                                      nullptr, &bound, nullptr);
        port_ = bound ? g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound)) : 0;
        if (bound) g_object_unref(bound);
        g_object_unref(any);
        g_object_unref(loopback);
        thread_ = std::thread([this] { serveOne(); });
    }
    ~SelfSignedTlsServer() {
        g_cancellable_cancel(stop_);
        thread_.join();
        g_object_unref(stop_);
        g_object_unref(listener_);
        if (certificate_) g_object_unref(certificate_);
    }
    std::string url(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::atomic<int> firstByte{-1};
    std::atomic<bool> handshakeDone{false};

  private:
    void serveOne() {
        GSocketConnection* c = g_socket_listener_accept(listener_, nullptr, stop_, nullptr);
        if (!c) return;
        GSocket* socket = g_socket_connection_get_socket(c);
        g_socket_set_timeout(socket, 10);
        unsigned char byte = 0;
        if (g_socket_condition_timed_wait(socket, G_IO_IN, 10 * G_USEC_PER_SEC, stop_, nullptr) &&
            ::recv(g_socket_get_fd(socket), &byte, 1, MSG_PEEK) == 1)
            firstByte = byte;
        GIOStream* tls = g_tls_server_connection_new(G_IO_STREAM(c), certificate_, nullptr);
        if (tls) {
            handshakeDone = g_tls_connection_handshake(G_TLS_CONNECTION(tls), stop_, nullptr);
            g_object_unref(tls);
        }
        g_object_unref(c);
    }

    GTlsCertificate* certificate_ = nullptr;
    GSocketListener* listener_ = nullptr;
    GCancellable* stop_ = g_cancellable_new();
    int port_ = 0;
    std::thread thread_;
};

TEST(GioHttp, HttpsRefusesACertificateNoAuthoritySigned) {
    SelfSignedTlsServer server;
    GioHttp http(std::nullopt);
    EXPECT_FALSE(http.get(request(server.url("/ok"))).has_value());
    EXPECT_EQ(server.firstByte, 22);     // it was asked over TLS
    EXPECT_FALSE(server.handshakeDone);  // and went no further than the certificate
}

TEST(ExternalAddressOverHttp, UnknownUnlessTheServerAnswersAnAddress) {
    LoopbackServer server;
    auto serverSetting = parseServerSetting(server.server());
    ASSERT_TRUE(serverSetting.has_value());
    GioHttp http(serverSetting);
    struct NoInterfaces : NetworkInterfaces {
        std::string loopbackName() override { return "lo"; }
        std::optional<std::vector<LinkRecord>> linkRecords() override { return std::nullopt; }
        std::vector<std::string> hostAddresses() override { return {"127.0.0.1", "10.1.2.3"}; }
    } interfaces;
    struct Case {
        const char* behaviour;
        const char* external;
    } cases[] = {{"/ok", "203.0.113.7\n"},
                 {"/missing", "Unknown"},
                 {"/garbage", "Unknown"},
                 {"/big", "Unknown"},
                 {"/moved", "203.0.113.7\n"},
                 {"/away", "Unknown"},
                 {"/chunked", "203.0.113.7\n"},
                 {"/until-close", "203.0.113.7\n"},
                 // A body that did not end as its framing says is no answer, not an empty one.
                 {"/chunk-huge", "Unknown"},
                 {"/chunk-cut", "Unknown"},
                 {"/chunk-bare-lf", "Unknown"},
                 {"/short", "Unknown"}};
    for (auto& c : cases) {
        server.yourIp = c.behaviour;
        EXPECT_EQ(mainIPAddress(interfaces, http), (ScriptValue::Array{"10.1.2.3", c.external}))
            << c.behaviour;
    }
    // A server that never answers: the whole call ends after its 5 seconds.
    server.yourIp = "/silent";
    ScriptValue::Array result;
    double took = secondsOf([&] { result = mainIPAddress(interfaces, http); });
    EXPECT_EQ(result, (ScriptValue::Array{"10.1.2.3", "Unknown"}));
    EXPECT_GE(took, kExternalAddressTimeout - 0.1);
    EXPECT_LT(took, 30.0);
}

}  // namespace
}  // namespace vardle::linux_source
