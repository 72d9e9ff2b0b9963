#include "host/http_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <vector>

namespace vardle {
namespace {

// Runs the main loop until done() holds, for a few seconds at most.
bool spinUntil(const std::function<bool()>& done, double seconds = 5) {
    gint64 until = g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6);
    while (!done()) {
        if (g_get_monotonic_time() > until) return false;
        // The iteration doesn't block, so the deadline is looked at even when no source is ready;
        // the 2 ms sleep keeps the wait from spinning the processor.
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
    }
    return true;
}

// A client's end of one connection, read without blocking.
class Client {
  public:
    explicit Client(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Loopback: the kernel completes the connection whether or not it is accepted yet.
        if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        // Set only after connect, which would otherwise return at once with EINPROGRESS and be
        // taken for a failure.
        fcntl(fd_, F_SETFL, O_NONBLOCK);
    }
    ~Client() { close(); }
    bool ok() const { return fd_ >= 0; }
    void send(const std::string& bytes) {
        // The socket doesn't block, so a message must fit its send buffer whole. MSG_NOSIGNAL
        // turns a write to a closed connection into a failed assertion instead of a SIGPIPE that
        // ends the test program.
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    // Reads what has come; true once the server has closed the connection.
    bool drain() {
        char buffer[4096];
        for (;;) {
            ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n > 0) {
                got.append(buffer, static_cast<size_t>(n));
                continue;
            }
            // A reset counts as closed just like an orderly end; only "nothing to read yet" leaves
            // the connection open. The flag is never cleared.
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closedByServer = true;
            return closedByServer;
        }
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        // Forgetting the number lets the destructor run after an explicit close without closing a
        // descriptor that has since been given to someone else.
        fd_ = -1;
    }
    std::string got;
    bool closedByServer = false;

  private:
    int fd_ = -1;
};

class HttpServerTest : public ::testing::Test {
  protected:
    void start(HttpServerLimits limits) {
        server = std::make_unique<HttpServer>(
            [](const IncomingRequest& r) -> std::optional<HttpResponse> {
                if (r.path == "/refused") return HttpResponse::text(403, "no\n");
                return std::nullopt;
            },
            [this](IncomingRequest& r, std::shared_ptr<HttpReply> reply) {
                // Counts only requests that passed the check and came in whole, so a test can show
                // that a refused one never got here.
                ++handled;
                reply->send(HttpResponse::text(200, "body " + r.body));
            },
            limits);
        std::string why;
        ASSERT_TRUE(server->listen(0, why)) << why;
    }
    std::string get(const std::string& path = "/") {
        // With HTTP/1.1 and no Connection header the connection stays open after the answer, which
        // the keep-alive tests need.
        return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    }
    std::unique_ptr<HttpServer> server;
    int handled = 0;
};

TEST_F(HttpServerTest, ClosesIdleAndSlowConnectionsButKeepsAnsweringWhileTheyLast) {
    HttpServerLimits limits;
    limits.idleSeconds = 0.3;
    limits.requestSeconds = 0.3;
    start(limits);
    Client idle(server->port()), slow(server->port()), served(server->port());
    // Half a head counts as a request begun, so requestSeconds applies here, while the silent
    // client falls under idleSeconds.
    slow.send("GET / HTTP/1.1\r\nHo");
    served.send(get());
    ASSERT_TRUE(spinUntil([&] {
        served.drain();
        return served.got.find("body ") != std::string::npos;
    }));
    EXPECT_FALSE(served.closedByServer);  // kept alive for the next request
    // Each is closed once its time is up, the one that was answered included.
    EXPECT_TRUE(spinUntil([&] { return idle.drain() && slow.drain() && served.drain(); }));
    EXPECT_EQ(server->connectionCount(), 0u);
    EXPECT_EQ(slow.got, "");
}

TEST_F(HttpServerTest, AConnectionIsClosedWhenItsPeerIsGone) {
    start({});
    Client a(server->port());
    a.send(get());
    ASSERT_TRUE(spinUntil([&] {
        a.drain();
        return !a.got.empty();
    }));
    EXPECT_EQ(server->connectionCount(), 1u);
    a.close();
    // The default idle time is 15 seconds and spinUntil gives up after 5, so only noticing the
    // closed peer can bring the count to 0 in time.
    EXPECT_TRUE(spinUntil([&] { return server->connectionCount() == 0; }));
}

TEST_F(HttpServerTest, ARefusalComesAtTheHeadAndTheBodyIsNeverWaitedFor) {
    start({});
    Client refused(server->port()), large(server->port());
    refused.send("POST /refused HTTP/1.1\r\nHost: h\r\nContent-Length: 1073741824\r\n\r\n");
    // One byte over the default limit: 1 << 20 is 1048576. The refused request announces far more
    // than that and still expects 403, so the check's answer comes before the size limit's.
    large.send("POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 1048577\r\n\r\n");
    EXPECT_TRUE(spinUntil([&] { return refused.drain() && large.drain(); }));
    EXPECT_EQ(refused.got.rfind("HTTP/1.1 403", 0), 0u) << refused.got;
    EXPECT_EQ(large.got.rfind("HTTP/1.1 413", 0), 0u) << large.got;
    EXPECT_EQ(handled, 0);
}

TEST_F(HttpServerTest, ConnectionsOverTheCapMakeRoomByClosingTheLongestIdle) {
    HttpServerLimits limits;
    limits.maxConnections = 3;
    start(limits);
    std::vector<std::unique_ptr<Client>> idle;
    for (int i = 0; i < 3; ++i) {
        idle.push_back(std::make_unique<Client>(server->port()));
        // Waiting for each connection to be counted fixes the order of acceptance, which makes
        // idle[0] the longest idle.
        ASSERT_TRUE(spinUntil([&] { return server->connectionCount() == idle.size(); }));
    }
    Client late(server->port());
    late.send(get());
    ASSERT_TRUE(spinUntil([&] {
        late.drain();
        return late.got.find("body ") != std::string::npos;
    }));
    EXPECT_TRUE(spinUntil([&] { return idle[0]->drain(); }));
    EXPECT_FALSE(idle[2]->drain());
    EXPECT_LE(server->connectionCount(), 3u);
}

TEST_F(HttpServerTest, AConnectionThatCompletedARequestOutlastsAFloodThatSentNothing) {
    HttpServerLimits limits;
    limits.maxConnections = 3;
    start(limits);
    // The page's connection, oldest of all and kept alive after its answer.
    Client page(server->port());
    page.send(get());
    ASSERT_TRUE(spinUntil([&] {
        page.drain();
        return page.got.find("body ") != std::string::npos;
    }));
    // Connections that send nothing, or half a head, keep coming.
    std::vector<std::unique_ptr<Client>> flood;
    for (size_t i = 0; i < 6; ++i) {
        flood.push_back(std::make_unique<Client>(server->port()));
        if (i % 2) flood.back()->send("GET / HT");
        // Each newcomer over the cap is let in by closing one that was there.
        size_t over = flood.size() + 1 > 3 ? flood.size() + 1 - 3 : 0;
        ASSERT_TRUE(spinUntil([&] {
            size_t closed = page.drain() ? 1 : 0;
            for (auto& f : flood) closed += f->drain() ? 1 : 0;
            return closed == over;
        }));
        ASSERT_FALSE(page.closedByServer) << "closed for newcomer " << i;
    }
    // Without this the search below would find the first answer and prove nothing about the
    // second.
    page.got.clear();
    page.send(get("/again"));
    ASSERT_TRUE(spinUntil([&] {
        page.drain();
        return page.got.find("body ") != std::string::npos;
    }));
    EXPECT_FALSE(page.closedByServer);
    EXPECT_TRUE(flood[0]->drain());
}

size_t openDescriptors() {
    // The count includes the "." and ".." entries and the descriptor opendir itself holds, so it
    // is three above what stays open afterwards.
    size_t n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

TEST_F(HttpServerTest, AcceptingGoesOnOnceDescriptorsRunOutAndComeBack) {
    HttpServerLimits limits;
    limits.maxConnections = 1000;  // the limit, not the cap, is what runs out here
    start(limits);
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit low = saved;
    // Only the soft limit is lowered, so it can be raised again without privileges.
    low.rlim_cur = openDescriptors() + 10;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    // The clients take every descriptor left; their connections wait to be accepted.
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 40; ++i) {
        auto c = std::make_unique<Client>(server->port());
        if (!c->ok()) break;
        clients.push_back(std::move(c));
    }
    EXPECT_FALSE(clients.empty());
    // The condition never holds, so this simply runs the main loop for 0.3 seconds.
    spinUntil([] { return false; }, 0.3);  // the server meets the limit meanwhile
    clients.clear();
    Client after(server->port());
    bool answered = after.ok() && (after.send(get()), spinUntil([&] {
                                       after.drain();
                                       return after.got.find("body ") != std::string::npos;
                                   }));
    // The limit belongs to the whole process, so it is put back before the result is judged.
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_TRUE(answered);
}

TEST_F(HttpServerTest, RequestsSentAheadOfTheirAnswersAreAllAnsweredInOrder) {
    // Answered inside the handler, each next request is taken by the loop that called it,
    // through reads that each end within a request and writes the socket can't take whole.
    start({});
    Client a(server->port());
    constexpr int kRequests = 5000;
    std::string all;
    for (int i = 0; i < kRequests; ++i)
        all += "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 1\r\n\r\n" + std::to_string(i % 10);
    ASSERT_LT(all.size(), 1u << 20);
    a.send(all);
    // Every answer is as long as the first.
    size_t one = 0;
    ASSERT_TRUE(spinUntil(
        [&] {
            a.drain();
            if (!one && a.got.find("body 0") != std::string::npos) one = a.got.find("body 0") + 6;
            return one && a.got.size() >= one * kRequests;
        },
        30));
    EXPECT_FALSE(a.closedByServer);
    size_t answers = 0;
    for (size_t at = a.got.find("HTTP/1.1 200"); at != std::string::npos;
         at = a.got.find("HTTP/1.1 200", at + 1))
        ++answers;
    EXPECT_EQ(answers, static_cast<size_t>(kRequests));
    EXPECT_EQ(a.got.substr(a.got.size() - 6), "body 9");
}

TEST(HttpServerNestingTest, AHandlerWaitingInTheMainLoopIsAnsweredOnItsOwnConnection) {
    // An operation answers its request, then waits in the main loop for the page's next one,
    // which comes on the same connection (an evaluation's result): it must be read meanwhile.
    bool resultIn = false, waitedOut = false;
    HttpServer server([](const IncomingRequest&) { return std::optional<HttpResponse>(); },
                      [&](IncomingRequest& r, std::shared_ptr<HttpReply> reply) {
                          if (r.path == "/result") {
                              resultIn = true;
                              reply->send(HttpResponse::text(200, "result\n"));
                              return;
                          }
                          reply->send(HttpResponse::text(200, "evaluate\n"));
                          gint64 until = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
                          while (!resultIn && g_get_monotonic_time() < until)
                              g_main_context_iteration(nullptr, TRUE);
                          waitedOut = !resultIn;
                      });
    std::string why;
    ASSERT_TRUE(server.listen(0, why)) << why;
    Client a(server.port());
    a.send("GET /call HTTP/1.1\r\nHost: h\r\n\r\n");
    // The client's side: the first answer read, the next request sent on the same
    // connection, from a timer, as the page does from inside the wait.
    guint timer = g_timeout_add(
        5,
        [](gpointer data) -> gboolean {
            auto* c = static_cast<Client*>(data);
            c->drain();
            if (c->got.find("evaluate") == std::string::npos) return G_SOURCE_CONTINUE;
            c->send("GET /result HTTP/1.1\r\nHost: h\r\n\r\n");
            return G_SOURCE_REMOVE;
        },
        &a);
    ASSERT_TRUE(spinUntil([&] {
        a.drain();
        return a.got.find("result") != std::string::npos;
    }));
    if (!resultIn) g_source_remove(timer);
    EXPECT_TRUE(resultIn);
    EXPECT_FALSE(waitedOut);
    EXPECT_FALSE(a.closedByServer);
}

TEST(HttpServerLimitsTest, TheCapIsAShareOfTheDescriptorLimit) {
    // The first two fit half of what is left above 64: (1024 - 64) / 2 = 480 and (96 - 64) / 2 =
    // 16. The last two show a tiny limit still giving 8 and a huge one no more than 1024.
    EXPECT_EQ(connectionCapFor(1024), 480u);
    EXPECT_EQ(connectionCapFor(96), 16u);
    EXPECT_EQ(connectionCapFor(10), 8u);
    EXPECT_EQ(connectionCapFor(1u << 20), 1024u);
}

}  // namespace
}  // namespace vardle
