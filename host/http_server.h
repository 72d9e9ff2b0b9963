// The HTTP side of serve: a small HTTP/1.1 server on loopback, on the GLib main loop, that
// holds up against a hostile neighbour on the same machine. Every request is checked when its
// head is in, and a refused one is answered and closed without its body being read; a body
// is read only up to the limit; connections are capped, and idle or slow ones closed; a
// connection whose peer has gone is closed at once; running out of descriptors pauses
// accepting instead of ending it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "host/http_request.h"

typedef struct _GSocket GSocket;
typedef struct _GSource GSource;
typedef struct _GIOStream GIOStream;

namespace vardle {

struct HttpServerLimits {
    // Open connections at most; 0 takes a share of the process's descriptor limit.
    size_t maxConnections = 0;
    uint64_t maxBody = 1 << 20;
    // A connection with no request begun is closed after this long.
    double idleSeconds = 15;
    // A request begun must be in whole (head and body) by then; an answer written by then.
    double requestSeconds = 10;
};

class HttpServer;
struct HttpConnection;

// The answer a handler owes to one request; it may be given later, from any point of the
// main loop. Dropped unanswered, the connection is closed.
class HttpReply {
  public:
    HttpReply(HttpServer& server, std::weak_ptr<HttpConnection> connection, bool headOnly);
    ~HttpReply();
    HttpReply(const HttpReply&) = delete;
    HttpReply& operator=(const HttpReply&) = delete;

    void send(HttpResponse response);
    // Answers 101 and hands the connection over: the caller gets the stream (a reference it
    // owns), the server forgets it. nullptr when the connection is gone or has bytes queued.
    GIOStream* upgrade(HttpResponse response);
    bool answered() const { return answered_; }

  private:
    friend class HttpServer;
    HttpServer& server_;
    std::weak_ptr<HttpConnection> connection_;
    bool headOnly_;
    bool answered_ = false;
    bool inCall_ = false;  // the handler's call that was given this reply has not returned
};

class HttpServer {
  public:
    // Called once a request's head is in, before its body is read: an answer refuses the
    // request (the connection then closes), nullopt lets it go on.
    using Check = std::function<std::optional<HttpResponse>(const IncomingRequest&)>;
    using Handler = std::function<void(IncomingRequest&, std::shared_ptr<HttpReply>)>;

    HttpServer(Check check, Handler handler, HttpServerLimits limits = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens on 127.0.0.1 (port 0: any free one).
    bool listen(int port, std::string& why) { return listen("127.0.0.1", port, why); }
    // Listens on an IPv4 or IPv6 address.
    bool listen(const std::string& address, int port, std::string& why);
    int port() const { return port_; }
    size_t connectionCount() const { return connections_.size(); }
    size_t maxConnections() const { return limits_.maxConnections; }

  private:
    friend class HttpReply;
    friend struct HttpServerEvents;
    using ConnectionPtr = std::shared_ptr<HttpConnection>;

    void acceptSome();
    void pauseAccepting();
    void startAccepting();
    void makeRoom();
    void readFrom(const ConnectionPtr& c, bool& gone);
    void process(const ConnectionPtr& c);
    void write(const ConnectionPtr& c, std::string bytes, bool closeAfter);
    void flush(const ConnectionPtr& c);
    void finishAnswer(const ConnectionPtr& c);
    void refuse(const ConnectionPtr& c, HttpResponse response);
    void watch(const ConnectionPtr& c);
    void close(const ConnectionPtr& c);
    void sweep();

    Check check_;
    Handler handler_;
    HttpServerLimits limits_;
    GSocket* listener_ = nullptr;
    GSource* listenSource_ = nullptr;
    unsigned resumeTimer_ = 0;
    unsigned sweepTimer_ = 0;
    int port_ = 0;
    uint64_t nextId_ = 0;
    std::map<uint64_t, ConnectionPtr> connections_;
};

// The share of the descriptor limit that connections may take.
size_t connectionCapFor(uint64_t descriptorLimit);

// Raises the soft descriptor limit to the hard one; returns the limit now in force.
uint64_t raiseDescriptorLimit();

}  // namespace vardle
