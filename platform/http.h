// HTTP: one GET that blocks until its answer or its deadline, and one GET reported piece by
// piece on the main loop. Both ask the maker's web server, a setting of the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vardle {

struct HttpRequest {
    std::string url;  // "http://host:port/path?query"
    // The whole request is bounded by this, name resolution included.
    double timeoutSeconds = 5;
    // A body longer than this fails the request.
    size_t maxBodyBytes = 64 * 1024;
    // Go to the server even when a cached answer is at hand.
    bool ignoreCache = true;
};

struct HttpAnswer {
    int status = 0;  // the HTTP status code
    std::string body;
};

// What an asynchronous GET reports, on the main loop, in this order: the response, each
// piece of the body, then the end. A request that fails (no connection, time-out, a body
// over the limit or cut short of its framing, a redirect to another server) ends with
// failed() instead of finished(), and may end before any response. A redirect to the same
// scheme, host and port is followed and reports only the answer it leads to.
class HttpDelegate {
  public:
    virtual ~HttpDelegate() = default;
    virtual void response(int status) = 0;
    virtual void data(const std::string& piece) = 0;
    virtual void finished() = 0;
    virtual void failed() = 0;
};

class Http {
  public:
    virtual ~Http() = default;
    // The maker's web server as "scheme://host:port", without a path; nullopt when none is
    // set, and then nothing asks it.
    virtual std::optional<std::string> makerServer() = 0;
    // Blocks until the answer has been read whole, the request failed or its time-out ran
    // out. nullopt for a failure or a time-out; any status counts as an answer.
    virtual std::optional<HttpAnswer> get(const HttpRequest& request) = 0;
    // Starts a GET whose progress reaches the delegate on the main loop. Returns a request
    // id, or 0 when it could not be started (the delegate is never called then).
    virtual uint64_t startGet(const HttpRequest& request, HttpDelegate& delegate) = 0;
    // Stops a request: its delegate is not called again. Unknown or finished ids are ignored.
    virtual void cancel(uint64_t request) = 0;
};

// Reads a server setting "scheme://host[:port][/]" (scheme http or https, host a name, an
// IPv4 address or a bracketed IPv6 address, port 1 to 65535) into "scheme://host:port", the
// port filled in from the scheme when left out. nullopt for anything else, so that a setting
// never carries a path, a query, credentials or blanks into a request.
std::optional<std::string> parseServerSetting(const std::string& setting);

}  // namespace vardle
