// One HTTP/1.x request as the served page sends it, read from the bytes of a connection, and
// the answer written back. Only what a browser sends to a page and its bridge is accepted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vardle {

// A request head never needs more: the bridge's calls carry their arguments in the body.
constexpr size_t kMaxRequestHead = 16 * 1024;
constexpr size_t kMaxRequestHeaders = 64;

struct IncomingRequest {
    std::string method;
    std::string target;  // as sent: path and query
    std::string path;    // decoded
    std::string query;   // as sent, without the '?'
    int minorVersion = 1;
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    uint64_t contentLength = 0;
    std::string body;

    // The first header of that name (lower case), or nullopt.
    std::optional<std::string_view> header(std::string_view name) const;
    // The connection may carry another request after this one.
    bool keepAlive() const;
    // A WebSocket opening handshake.
    bool wantsWebSocket() const;
};

struct HeadParse {
    enum Outcome { Incomplete, Complete, Bad } outcome = Incomplete;
    size_t used = 0;  // Complete: the head's length, the body starts there
    int status = 0;   // Bad: the status to answer with
    std::string why;  // Bad: a short reason
};

// Reads a request head from the start of bytes. Incomplete until the empty line arrives; Bad
// once it can't become a request we serve (too long, malformed, a body without a length).
HeadParse parseRequestHead(std::string_view bytes, IncomingRequest& request);

// The path of a target decoded; nullopt for a bad escape, an encoded NUL or an encoded '/'
// (a page never needs them, and they hide a path's real segments).
std::optional<std::string> decodePath(std::string_view rawPath);

struct HttpResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool close = false;  // the connection ends after this answer

    HttpResponse& set(std::string name, std::string value);
    static HttpResponse typed(int status, std::string body, std::string type);
    static HttpResponse text(int status, std::string text);
    static HttpResponse json(int status, std::string text);
};

const char* reasonPhrase(int status);

// The answer's bytes; a HEAD request gets the headers alone.
std::string serializeResponse(const HttpResponse& response, bool headOnly);

}  // namespace vardle
