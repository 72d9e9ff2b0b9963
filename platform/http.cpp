/*
 * Reads a server setting by peeling it from both ends: the scheme from the front, one slash and an
 * optional port from the back. What remains must pass as a host name or a bracketed IPv6 address,
 * and the pieces are then joined again with the port always written out.
 */
#include "platform/http.h"

#include <charconv>

namespace vardle {

namespace {

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.';
}

bool isHostName(std::string_view host) {
    if (host.empty() || host.size() > 253 || host.front() == '.' || host.front() == '-')
        return false;
    for (char c : host)
        if (!isNameCharacter(c)) return false;
    return true;
}

// The shortest form accepted is "[::]", four characters. Only the alphabet is checked, not the
// grouping.
bool isBracketedIPv6(std::string_view host) {
    if (host.size() < 4 || host.front() != '[' || host.back() != ']') return false;
    for (char c : host.substr(1, host.size() - 2))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
              c == ':' || c == '.'))
            return false;
    return true;
}

}  // namespace

std::optional<std::string> parseServerSetting(const std::string& setting) {
    std::string_view s = setting;
    std::string_view scheme;
    int port = 0;
    if (s.substr(0, 7) == "http://") {
        scheme = "http";
        port = 80;
        s.remove_prefix(7);
    } else if (s.substr(0, 8) == "https://") {
        scheme = "https";
        port = 443;
        s.remove_prefix(8);
    } else {
        return std::nullopt;
    }
    if (!s.empty() && s.back() == '/') s.remove_suffix(1);
    // The port follows the last colon outside the IPv6 brackets.
    std::string_view host = s;
    size_t close = s.rfind(']');
    size_t colon = s.rfind(':');
    // In "[::1]" the last colon lies inside the brackets, so the scheme's port stays; in
    // "[::1]:8080" it comes after them.
    if (colon != std::string_view::npos && (close == std::string_view::npos || colon > close)) {
        std::string_view digits = s.substr(colon + 1);
        int p = 0;
        auto r = std::from_chars(digits.data(), digits.data() + digits.size(), p);
        // from_chars stops at the first character that is no digit, so "80x" is caught by
        // comparing r.ptr with the end.
        if (digits.empty() || digits.size() > 5 || r.ec != std::errc() ||
            r.ptr != digits.data() + digits.size() || p < 1 || p > 65535)
            return std::nullopt;
        port = p;
        host = s.substr(0, colon);
    }
    if (!isHostName(host) && !isBracketedIPv6(host)) return std::nullopt;
    return std::string(scheme) + "://" + std::string(host) + ":" + std::to_string(port);
}

}  // namespace vardle
