#include "host/http_server.h"

#include <gio/gio.h>
#include <sys/resource.h>

#include <algorithm>

namespace vardle {

namespace {

// After a refusal the peer may still be sending the body it announced: it is drained and
// dropped (never kept) for this long, so that closing does not reset the connection before
// the answer is read.
constexpr gint64 kLingerUs = 2 * G_USEC_PER_SEC;
// Accepting resumes this long after the process ran out of descriptors.
constexpr guint kAcceptRetryMs = 250;
// Expired connections are looked for at an eighth of the shorter limit, within these bounds:
// once a second at the default limits, so that an idle page's host is not woken for nothing.
constexpr double kMinSweepMs = 50;
constexpr double kMaxSweepMs = 1000;
constexpr size_t kReadChunk = 16 * 1024;

gint64 now() {
    return g_get_monotonic_time();
}

gint64 microseconds(double seconds) {
    return static_cast<gint64>(seconds * 1e6);
}

void dropSource(GSource*& source) {
    if (!source) return;
    g_source_destroy(source);
    g_source_unref(source);
    source = nullptr;
}

}  // namespace

struct HttpConnection {
    enum State {
        Head,      // waiting for (the rest of) a request head
        Body,      // reading a body of known length
        Waiting,   // the handler owes the answer
        Writing,   // an answer is going out
        Lingering  // answered and shut for writing; what still comes is dropped
    };
    uint64_t id = 0;
    GSocket* socket = nullptr;
    GSource* readSource = nullptr;
    GSource* writeSource = nullptr;
    HttpServer* server = nullptr;
    State state = Head;
    std::string in;
    std::string out;
    size_t outSent = 0;
    IncomingRequest request;
    size_t headSize = 0;
    gint64 deadline = 0;  // monotonic microseconds; when the current state may last no longer
    gint64 idleSince = 0;
    // The answer being written was given inside the handler's call: once it is out, the
    // loop that called the handler takes the next request, not a call deeper down.
    bool nextFromLoop = false;
    bool answered = false;  // a request of this connection has been answered whole
    bool peerClosed = false;
    bool closeAfterWrite = false;
    bool closed = false;
};

// The GLib callbacks, which reach the server's private side.
struct HttpServerEvents {
    static gboolean listenReady(GSocket*, GIOCondition, gpointer self) {
        static_cast<HttpServer*>(self)->acceptSome();
        return G_SOURCE_CONTINUE;
    }
    static gboolean connectionReady(GSocket*, GIOCondition condition, gpointer data) {
        auto* raw = static_cast<HttpConnection*>(data);
        HttpServer* server = raw->server;
        auto it = server->connections_.find(raw->id);
        if (it == server->connections_.end()) return G_SOURCE_REMOVE;
        HttpServer::ConnectionPtr c = it->second;  // kept alive through what follows
        if (condition & G_IO_OUT) server->flush(c);
        if (!c->closed && (condition & (G_IO_IN | G_IO_HUP | G_IO_ERR))) {
            bool gone = false;
            server->readFrom(c, gone);
            if (!gone) server->process(c);
        }
        return G_SOURCE_CONTINUE;
    }
};

size_t connectionCapFor(uint64_t descriptorLimit) {
    // Half of what is left after what the core and its tools may hold, and no more than a
    // browser or two could ever use.
    uint64_t spare = descriptorLimit > 64 ? (descriptorLimit - 64) / 2 : 8;
    return static_cast<size_t>(std::clamp<uint64_t>(spare, 8, 1024));
}

uint64_t raiseDescriptorLimit() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        struct rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? (1u << 20) : static_cast<uint64_t>(limit.rlim_cur);
}

// --- replies ----------------------------------------------------------------------------

HttpReply::HttpReply(HttpServer& server, std::weak_ptr<HttpConnection> connection, bool headOnly)
    : server_(server), connection_(std::move(connection)), headOnly_(headOnly) {}

HttpReply::~HttpReply() {
    if (answered_) return;
    if (auto c = connection_.lock()) server_.close(c);
}

void HttpReply::send(HttpResponse response) {
    if (answered_) return;
    answered_ = true;
    auto c = connection_.lock();
    if (!c || c->closed) return;
    bool closeAfter = response.close || !c->request.keepAlive() || c->peerClosed;
    response.close = closeAfter;
    c->nextFromLoop = inCall_;
    server_.write(c, serializeResponse(response, headOnly_), closeAfter);
}

GIOStream* HttpReply::upgrade(HttpResponse response) {
    if (answered_) return nullptr;
    answered_ = true;
    auto c = connection_.lock();
    if (!c || c->closed) return nullptr;
    if (c->in.size() > c->headSize || c->peerClosed) {
        // Nothing may come before the handshake's answer.
        server_.close(c);
        return nullptr;
    }
    response.status = 101;
    std::string bytes = serializeResponse(response, true);
    GSocket* socket = static_cast<GSocket*>(g_object_ref(c->socket));
    // The server lets go of it: sources gone, not closed, no longer counted.
    c->closed = true;
    dropSource(c->readSource);
    dropSource(c->writeSource);
    g_object_unref(c->socket);
    c->socket = nullptr;
    server_.connections_.erase(c->id);
    GSocketConnection* stream = g_socket_connection_factory_create_connection(socket);
    g_object_unref(socket);
    GOutputStream* output = g_io_stream_get_output_stream(G_IO_STREAM(stream));
    // A fresh connection's send buffer holds a handshake's answer whole.
    if (!g_output_stream_write_all(output, bytes.data(), bytes.size(), nullptr, nullptr, nullptr)) {
        g_io_stream_close(G_IO_STREAM(stream), nullptr, nullptr);
        g_object_unref(stream);
        return nullptr;
    }
    return G_IO_STREAM(stream);
}

// --- the server -------------------------------------------------------------------------

HttpServer::HttpServer(Check check, Handler handler, HttpServerLimits limits)
    : check_(std::move(check)), handler_(std::move(handler)), limits_(limits) {}

HttpServer::~HttpServer() {
    if (sweepTimer_) g_source_remove(sweepTimer_);
    if (resumeTimer_) g_source_remove(resumeTimer_);
    sweepTimer_ = resumeTimer_ = 0;
    pauseAccepting();
    auto all = connections_;
    for (auto& [id, c] : all) close(c);
    if (listener_) {
        g_socket_close(listener_, nullptr);
        g_object_unref(listener_);
    }
}

bool HttpServer::listen(const std::string& host, int port, std::string& why) {
    if (limits_.maxConnections == 0) {
        struct rlimit limit;
        uint64_t n = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                         ? static_cast<uint64_t>(limit.rlim_cur)
                         : 1024;
        limits_.maxConnections = connectionCapFor(n);
    }
    GError* error = nullptr;
    GInetAddress* inet = g_inet_address_new_from_string(host.c_str());
    if (!inet) {
        why = "not an address: " + host;
        return false;
    }
    listener_ = g_socket_new(g_inet_address_get_family(inet), G_SOCKET_TYPE_STREAM,
                             G_SOCKET_PROTOCOL_TCP, &error);
    if (!listener_) g_object_unref(inet);
    if (listener_) {
        GSocketAddress* address = g_inet_socket_address_new(inet, static_cast<guint16>(port));
        g_object_unref(inet);
        // Room for a burst of connections (a page loading beside a flood) while the loop is
        // busy; the kernel caps it at its own maximum.
        g_socket_set_listen_backlog(listener_, 256);
        bool ok =
            g_socket_bind(listener_, address, TRUE, &error) && g_socket_listen(listener_, &error);
        g_object_unref(address);
        if (ok) {
            GSocketAddress* bound = g_socket_get_local_address(listener_, &error);
            if (bound) {
                port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
                g_object_unref(bound);
            }
        }
    }
    if (port_ == 0) {
        why = error ? error->message : "can't listen";
        if (error) g_error_free(error);
        return false;
    }
    g_socket_set_blocking(listener_, FALSE);
    startAccepting();
    sweepTimer_ = g_timeout_add(
        static_cast<guint>(
            std::clamp(std::min(limits_.idleSeconds, limits_.requestSeconds) * 1000 / 8,
                       kMinSweepMs, kMaxSweepMs)),
        [](gpointer self) -> gboolean {
            static_cast<HttpServer*>(self)->sweep();
            return G_SOURCE_CONTINUE;
        },
        this);
    return true;
}

void HttpServer::startAccepting() {
    if (listenSource_ || !listener_) return;
    listenSource_ = g_socket_create_source(listener_, G_IO_IN, nullptr);
    g_source_set_callback(listenSource_, G_SOURCE_FUNC(HttpServerEvents::listenReady), this,
                          nullptr);
    g_source_attach(listenSource_, nullptr);
}

void HttpServer::pauseAccepting() {
    dropSource(listenSource_);
}

void HttpServer::acceptSome() {
    // A few at a time, so that a flood of connections doesn't hold the loop.
    for (int i = 0; i < 64; ++i) {
        GError* error = nullptr;
        GSocket* socket = g_socket_accept(listener_, nullptr, &error);
        if (!socket) {
            bool wouldBlock = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
            g_error_free(error);
            if (!wouldBlock) {
                // Out of descriptors (or memory): the pending connection stays queued, and
                // accepting goes on once some have come back, instead of spinning now.
                pauseAccepting();
                if (!resumeTimer_)
                    resumeTimer_ = g_timeout_add(
                        kAcceptRetryMs,
                        [](gpointer self) -> gboolean {
                            auto* server = static_cast<HttpServer*>(self);
                            server->resumeTimer_ = 0;
                            server->startAccepting();
                            return G_SOURCE_REMOVE;
                        },
                        this);
            }
            return;
        }
        if (connections_.size() >= limits_.maxConnections) makeRoom();
        if (connections_.size() >= limits_.maxConnections) {
            // Every connection is in the middle of a request: the newcomer waits for nothing.
            g_socket_close(socket, nullptr);
            g_object_unref(socket);
            continue;
        }
        g_socket_set_blocking(socket, FALSE);
        auto c = std::make_shared<HttpConnection>();
        c->id = ++nextId_;
        c->socket = socket;
        c->server = this;
        c->idleSince = now();
        c->deadline = c->idleSince + microseconds(limits_.idleSeconds);
        connections_[c->id] = c;
        watch(c);
    }
}

void HttpServer::makeRoom() {
    // An answered connection on its way out goes first; then one that has sent nothing, then
    // one stuck in its first head: anyone on the machine can open those by the thousand. A
    // connection that has completed a request (a page's kept-alive one) goes only after them
    // all. Within each, the one idle longest. One waiting for its answer or sending it is
    // never taken.
    ConnectionPtr victim;
    for (auto& [id, c] : connections_) {
        if (c->state != HttpConnection::Head && c->state != HttpConnection::Lingering) continue;
        auto rank = [](const HttpConnection& x) {
            if (x.state == HttpConnection::Lingering) return 0;
            if (x.answered) return 3;
            return x.in.empty() ? 1 : 2;
        };
        if (!victim || rank(*c) < rank(*victim) ||
            (rank(*c) == rank(*victim) && c->idleSince < victim->idleSince))
            victim = c;
    }
    if (victim) close(victim);
}

void HttpServer::watch(const ConnectionPtr& c) {
    if (!c->readSource && !c->peerClosed) {
        c->readSource = g_socket_create_source(
            c->socket, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), nullptr);
        g_source_set_callback(c->readSource, G_SOURCE_FUNC(HttpServerEvents::connectionReady),
                              c.get(), nullptr);
        // The handler runs from this source's callback and may run the main loop before it
        // returns (an operation waiting for the page), while the page's next request comes
        // on this very connection: the source must be served meanwhile. It also spares the
        // main loop taking the socket out of its poll and back at every callback.
        g_source_set_can_recurse(c->readSource, TRUE);
        g_source_attach(c->readSource, nullptr);
    }
    bool wantsWrite = c->outSent < c->out.size();
    if (wantsWrite && !c->writeSource) {
        c->writeSource = g_socket_create_source(c->socket, G_IO_OUT, nullptr);
        g_source_set_callback(c->writeSource, G_SOURCE_FUNC(HttpServerEvents::connectionReady),
                              c.get(), nullptr);
        g_source_set_can_recurse(c->writeSource, TRUE);
        g_source_attach(c->writeSource, nullptr);
    } else if (!wantsWrite) {
        dropSource(c->writeSource);
    }
}

void HttpServer::readFrom(const ConnectionPtr& c, bool& gone) {
    char buffer[kReadChunk];
    // A peer sending without pause doesn't hold the loop: a few chunks a turn.
    for (int chunks = 0; chunks < 64; ++chunks) {
        GError* error = nullptr;
        gssize n = g_socket_receive(c->socket, buffer, sizeof buffer, nullptr, &error);
        if (n < 0) {
            bool wouldBlock = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
            g_error_free(error);
            if (wouldBlock) return;
            close(c);
            gone = true;
            return;
        }
        if (n == 0) {
            // The peer has closed its side: it sends no further request. Stop watching (the
            // end of input stays readable) and close as soon as nothing is owed to it.
            c->peerClosed = true;
            dropSource(c->readSource);
            if (c->state == HttpConnection::Head || c->state == HttpConnection::Body ||
                c->state == HttpConnection::Lingering) {
                close(c);
                gone = true;
            }
            return;
        }
        if (c->state == HttpConnection::Lingering) continue;  // dropped
        if (c->state == HttpConnection::Head && c->in.empty()) {
            // A request has begun: it must be in whole before long.
            c->deadline = now() + microseconds(limits_.requestSeconds);
        }
        c->in.append(buffer, static_cast<size_t>(n));
        if (c->in.size() > kMaxRequestHead + limits_.maxBody) {
            // More than one request may hold: a peer sending ahead of its answers.
            close(c);
            gone = true;
            return;
        }
        if (c->state == HttpConnection::Head || c->state == HttpConnection::Body) return;
    }
}

void HttpServer::process(const ConnectionPtr& c) {
    while (!c->closed) {
        if (c->state == HttpConnection::Head) {
            if (c->in.empty()) return;
            IncomingRequest request;
            HeadParse head = parseRequestHead(c->in, request);
            if (head.outcome == HeadParse::Incomplete) return;
            if (head.outcome == HeadParse::Bad) {
                refuse(c, HttpResponse::text(head.status, head.why + "\n"));
                return;
            }
            c->request = std::move(request);
            c->headSize = head.used;
            if (auto refusal = check_(c->request)) {
                refuse(c, std::move(*refusal));
                return;
            }
            if (c->request.contentLength > limits_.maxBody) {
                refuse(c, HttpResponse::text(413, "body too large\n"));
                return;
            }
            if (c->request.wantsWebSocket() && c->request.contentLength > 0) {
                refuse(c, HttpResponse::text(400, "a handshake has no body\n"));
                return;
            }
            c->state = HttpConnection::Body;
        }
        if (c->state == HttpConnection::Body) {
            size_t need = c->headSize + c->request.contentLength;
            if (c->in.size() < need) return;
            c->request.body = c->in.substr(c->headSize, c->request.contentLength);
            c->state = HttpConnection::Waiting;
            c->deadline = 0;
            // The handler may answer now, later, or run the main loop before it returns. An
            // answer given before it returns leaves the next request waiting in this
            // connection's input to this loop, not to a call deeper down: a peer sending
            // requests ahead of its answers can't make the stack grow with them.
            auto reply = std::make_shared<HttpReply>(*this, c, c->request.method == "HEAD");
            {
                std::shared_ptr<HttpReply> held = reply;
                held->inCall_ = true;
                handler_(c->request, std::move(reply));
                held->inCall_ = false;
                c->nextFromLoop = false;
            }
            if (c->state == HttpConnection::Head) continue;
            return;
        }
        return;
    }
}

void HttpServer::refuse(const ConnectionPtr& c, HttpResponse response) {
    // Nothing more is read from this connection: what is in is dropped, the body never read.
    c->request.headers.clear();
    response.close = true;
    write(c, serializeResponse(response, false), true);
}

void HttpServer::write(const ConnectionPtr& c, std::string bytes, bool closeAfter) {
    c->in.erase(0, c->state == HttpConnection::Waiting ? c->headSize + c->request.contentLength
                                                       : c->in.size());
    c->out += bytes;
    c->closeAfterWrite = c->closeAfterWrite || closeAfter;
    c->state = HttpConnection::Writing;
    c->deadline = now() + microseconds(limits_.requestSeconds);
    flush(c);
}

void HttpServer::flush(const ConnectionPtr& c) {
    while (c->outSent < c->out.size()) {
        GError* error = nullptr;
        gssize n = g_socket_send(c->socket, c->out.data() + c->outSent, c->out.size() - c->outSent,
                                 nullptr, &error);
        if (n < 0) {
            bool wouldBlock = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
            g_error_free(error);
            if (!wouldBlock) {
                close(c);
                return;
            }
            watch(c);
            return;
        }
        c->outSent += static_cast<size_t>(n);
    }
    c->out.clear();
    c->outSent = 0;
    watch(c);
    if (c->state == HttpConnection::Writing) finishAnswer(c);
}

void HttpServer::finishAnswer(const ConnectionPtr& c) {
    if (c->closeAfterWrite || c->peerClosed) {
        if (c->peerClosed) {
            close(c);
            return;
        }
        // Shut for writing, so the peer reads the answer to its end; what it still sends is
        // dropped until it closes or the lingering time is up.
        g_socket_shutdown(c->socket, FALSE, TRUE, nullptr);
        c->in.clear();
        c->state = HttpConnection::Lingering;
        c->deadline = now() + kLingerUs;
        return;
    }
    c->state = HttpConnection::Head;
    c->answered = true;
    c->idleSince = now();
    c->deadline = c->in.empty() ? c->idleSince + microseconds(limits_.idleSeconds)
                                : c->idleSince + microseconds(limits_.requestSeconds);
    bool fromLoop = c->nextFromLoop;
    c->nextFromLoop = false;
    if (!fromLoop) process(c);
}

void HttpServer::close(const ConnectionPtr& c) {
    if (c->closed) return;
    c->closed = true;
    dropSource(c->readSource);
    dropSource(c->writeSource);
    if (c->socket) {
        g_socket_close(c->socket, nullptr);
        g_object_unref(c->socket);
        c->socket = nullptr;
    }
    connections_.erase(c->id);
    // A descriptor has come back: a paused listener may go on.
    if (resumeTimer_) {
        g_source_remove(resumeTimer_);
        resumeTimer_ = 0;
        startAccepting();
    }
}

void HttpServer::sweep() {
    gint64 t = now();
    std::vector<ConnectionPtr> expired;
    for (auto& [id, c] : connections_)
        if (c->deadline != 0 && t >= c->deadline) expired.push_back(c);
    for (auto& c : expired) close(c);
}

}  // namespace vardle
