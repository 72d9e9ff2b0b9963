/*
 * Turns the first bytes of a connection into an IncomingRequest, and an HttpResponse into the
 * bytes to send; it does no input or output and keeps no state between calls. parseRequestHead
 * comes first: it stores header names in lower case, which header, keepAlive and wantsWebSocket
 * rely on. It stops at the end of the head, so the caller reads the body itself, contentLength
 * bytes from used on. On the way back, set and the functions built on it fill a response, and
 * serializeResponse adds the status line and the length.
 */
#include "host/http_request.h"

#include <algorithm>
#include <cctype>

namespace vardle {

namespace {

// The parameter is unsigned because isalnum is undefined for negative values, which a plain char
// from 0x80 up can be.
bool isTokenChar(unsigned char c) {
    if (std::isalnum(c)) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// An empty name is no token, so a header line that starts with a colon is refused, as is one with
// a space before its colon.
bool isToken(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return isTokenChar(static_cast<unsigned char>(c));
    });
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Strips spaces and tabs only; the result still points into the caller's bytes.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Whether a comma-separated header value holds token, compared without case.
bool listHas(std::string_view list, std::string_view token) {
    size_t pos = 0;
    // token must already be in lower case, since only the elements are lowered. In "keep-alive,
    // Upgrade" the first comma is at 10, so the second turn takes " Upgrade" from 11, trims it and
    // matches upgrade. After the last element pos is one past the size, which ends the loop.
    while (pos <= list.size()) {
        size_t end = list.find(',', pos);
        if (end == std::string_view::npos) end = list.size();
        if (lower(trim(list.substr(pos, end - pos))) == token) return true;
        pos = end + 1;
    }
    return false;
}

HeadParse bad(int status, std::string why) {
    HeadParse p;
    p.outcome = HeadParse::Bad;
    p.status = status;
    p.why = std::move(why);
    return p;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Names are compared exactly, so a name with a capital finds nothing. The view points into headers
// and is invalid once they change.
std::optional<std::string_view> IncomingRequest::header(std::string_view name) const {
    for (auto& [n, v] : headers)
        if (n == name) return std::string_view(v);
    return std::nullopt;
}

bool IncomingRequest::keepAlive() const {
    auto connection = header("connection");
    // HTTP/1.0 closes unless keep-alive is listed; HTTP/1.1 stays open unless close is.
    if (minorVersion == 0) return connection && listHas(*connection, "keep-alive");
    return !connection || !listHas(*connection, "close");
}

bool IncomingRequest::wantsWebSocket() const {
    auto upgrade = header("upgrade");
    auto connection = header("connection");
    return method == "GET" && upgrade && listHas(*upgrade, "websocket") && connection &&
           listHas(*connection, "upgrade");
}

// Works in a single pass, so a decoded byte is not decoded again: %2541 gives %41. Dot segments
// and plus signs come out unchanged.
std::optional<std::string> decodePath(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%') {
            out += raw[i];
            continue;
        }
        // Both digits must be present: in /%4 the percent sign is at 1, and 1 + 2 reaches the
        // size, 3.
        if (i + 2 >= raw.size()) return std::nullopt;
        int hi = hexDigit(raw[i + 1]), lo = hexDigit(raw[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        char c = static_cast<char>(hi * 16 + lo);
        if (c == '\0' || c == '/') return std::nullopt;
        out += c;
        i += 2;
    }
    return out;
}

// Finds the end of the head, splits it into lines, then checks the request line, each header and
// finally the rules that span headers. Incomplete leaves r untouched, and the caller passes the
// same bytes again with more behind them. After Bad, r may be partly filled and is no usable
// request.
HeadParse parseRequestHead(std::string_view bytes, IncomingRequest& r) {
    // Browsers end lines with CRLF; a bare LF is taken too, as most servers do.
    size_t end = std::string_view::npos;
    size_t bodyStart = 0;
    // The head ends at a line feed followed by another, with or without a carriage return between
    // them. end stays on the first and bodyStart goes past the second, hence i + 2 or i + 3.
    for (size_t i = 0; i < bytes.size() && i < kMaxRequestHead; ++i) {
        if (bytes[i] != '\n') continue;
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            end = i;
            bodyStart = i + 2;
            break;
        }
        if (i + 2 < bytes.size() && bytes[i + 1] == '\r' && bytes[i + 2] == '\n') {
            end = i;
            bodyStart = i + 3;
            break;
        }
    }
    if (end == std::string_view::npos) {
        // Incomplete is returned only below the limit, so a caller waiting for the empty line
        // doesn't collect bytes without bound.
        if (bytes.size() >= kMaxRequestHead) return bad(431, "request head too large");
        return HeadParse{};
    }
    std::vector<std::string_view> lines;
    size_t pos = 0;
    while (pos <= end) {
        size_t nl = bytes.find('\n', pos);
        if (nl == std::string_view::npos || nl > end) nl = end;
        std::string_view line = bytes.substr(pos, nl - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        pos = nl + 1;
    }
    // A few empty lines before a request are allowed and skipped.
    size_t first = 0;
    while (first < lines.size() && lines[first].empty()) ++first;
    if (first == lines.size()) return bad(400, "no request line");

    std::string_view line = lines[first];
    size_t sp1 = line.find(' ');
    // A missing first space carries over to sp2, so one check covers too few spaces, and the
    // search after sp2 covers too many.
    size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos)
        return bad(400, "malformed request line");
    std::string_view method = line.substr(0, sp1);
    std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    std::string_view version = line.substr(sp2 + 1);
    if (!isToken(method)) return bad(400, "malformed method");
    if (version == "HTTP/1.1") {
        r.minorVersion = 1;
    } else if (version == "HTTP/1.0") {
        r.minorVersion = 0;
    } else {
        return bad(505, "HTTP/1.x only");
    }
    // Only the origin form: a path from the root, printable, no fragment.
    if (target.empty() || target.front() != '/') return bad(400, "malformed target");
    for (char c : target)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f ||
            c == '#')
            return bad(400, "malformed target");
    r.method = method;
    r.target = target;
    // The query is cut off before decoding, so an encoded question mark stays part of the path.
    size_t q = target.find('?');
    auto path = decodePath(target.substr(0, q));
    if (!path) return bad(400, "malformed path");
    r.path = std::move(*path);
    r.query = q == std::string_view::npos ? "" : std::string(target.substr(q + 1));

    r.headers.clear();
    for (size_t i = first + 1; i < lines.size(); ++i) {
        std::string_view h = lines[i];
        if (h.empty()) continue;
        // Folded lines are obsolete and a way to smuggle a header past a check.
        if (h.front() == ' ' || h.front() == '\t') return bad(400, "folded header");
        size_t colon = h.find(':');
        if (colon == std::string_view::npos || !isToken(h.substr(0, colon)))
            return bad(400, "malformed header");
        std::string_view value = trim(h.substr(colon + 1));
        // A tab inside a value is allowed, and so are bytes from 0x80 up, which the cast keeps
        // from counting as negative.
        for (char c : value)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f)
                return bad(400, "malformed header");
        // Checked before adding, so 64 headers fit and the next one gives 431.
        if (r.headers.size() >= kMaxRequestHeaders) return bad(431, "too many headers");
        r.headers.emplace_back(lower(h.substr(0, colon)), std::string(value));
    }
    if (r.minorVersion == 1 && !r.header("host")) return bad(400, "no Host");
    int hosts = 0;
    // Counted for both versions: HTTP/1.0 may leave Host out but may not repeat it, as header
    // would show only the first.
    for (auto& [n, v] : r.headers) hosts += n == "host";
    if (hosts > 1) return bad(400, "more than one Host");
    // Refused whatever its value, because Content-Length is the only measure of a body here.
    if (r.header("transfer-encoding")) return bad(411, "a body needs its length");
    r.contentLength = 0;
    bool haveLength = false;
    for (auto& [n, v] : r.headers) {
        if (n != "content-length") continue;
        // At most 18 digits stay below 10^18, so stoull can't overflow and throw, and adding the
        // head's size still fits in 64 bits. A sign or a list such as "1, 1" fails the digit
        // check.
        if (v.empty() || v.size() > 18 ||
            !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return bad(400, "malformed Content-Length");
        uint64_t n64 = std::stoull(v);
        // A repeated header with the same number passes; only differing ones are refused.
        if (haveLength && n64 != r.contentLength) return bad(400, "two lengths");
        r.contentLength = n64;
        haveLength = true;
    }
    HeadParse p;
    p.outcome = HeadParse::Complete;
    p.used = bodyStart;
    return p;
}

// A name already present, in any case, keeps its place and spelling and gets the new value, so set
// doesn't produce duplicates.
HttpResponse& HttpResponse::set(std::string name, std::string value) {
    for (auto& [n, v] : headers)
        if (lower(n) == lower(name)) {
            v = std::move(value);
            return *this;
        }
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

HttpResponse HttpResponse::typed(int status, std::string body, std::string type) {
    HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    r.set("Content-Type", std::move(type));
    return r;
}

HttpResponse HttpResponse::text(int status, std::string text) {
    return typed(status, std::move(text), "text/plain; charset=utf-8");
}

HttpResponse HttpResponse::json(int status, std::string text) {
    return typed(status, std::move(text), "application/json");
}

// The strings are literals and need no freeing; a status without an entry still gets a complete
// status line.
const char* reasonPhrase(int status) {
    switch (status) {
        case 101:
            return "Switching Protocols";
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 411:
            return "Length Required";
        case 413:
            return "Content Too Large";
        case 426:
            return "Upgrade Required";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        case 505:
            return "HTTP Version Not Supported";
        default:
            return "Unknown";
    }
}

std::string serializeResponse(const HttpResponse& response, bool headOnly) {
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " +
                      reasonPhrase(response.status) + "\r\n";
    // What follows a 101 belongs to the new protocol, so it gets no length, no body and no
    // Connection: close, even if the response has them set.
    bool upgrade = response.status == 101;
    for (auto& [n, v] : response.headers) out += n + ": " + v + "\r\n";
    if (!upgrade) {
        out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
        if (response.close) out += "Connection: close\r\n";
    }
    out += "\r\n";
    // For HEAD the length above still counts the body that is left out.
    if (!headOnly && !upgrade) out += response.body;
    return out;
}

}  // namespace vardle
