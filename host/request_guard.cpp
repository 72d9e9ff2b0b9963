/*
 * Makes the secret a client must present and holds the comparisons a request's head is judged by.
 * The checks are plain functions of their arguments and keep no state, so the caller holds the
 * secret and the port and chooses the order.
 */
#include "host/request_guard.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <cstdio>

namespace vardle {

std::string makeSecret() {
    unsigned char bytes[32];
    size_t got = 0;
    // getrandom may return fewer bytes than asked, so each pass continues after those already
    // filled.
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n <= 0) continue;  // interrupted; getrandom blocks only until the pool is ready
        got += static_cast<size_t>(n);
    }
    std::string hex;
    char two[3];
    for (unsigned char b : bytes) {
        // Two digits for every byte, 10 giving "0a", keep the result at 64 characters.
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    return hex;
}

bool sameSecret(std::string_view a, std::string_view b) {
    // Two empty strings don't match, so a secret that was never set admits nobody.
    if (a.size() != b.size() || a.empty()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

bool hostAllowed(std::string_view host, int port) {
    std::string p = ":" + std::to_string(port);
    return host == "127.0.0.1" + p || host == "localhost" + p;
}

bool originAllowed(std::string_view origin, std::string_view host) {
    // The origin is compared with whatever host is passed, so this means something only once
    // hostAllowed has accepted that host.
    return origin == "http://" + std::string(host);
}

namespace {

// The value of name in a list of name=value items split by separator, spaces around an item
// ignored.
std::optional<std::string> itemValue(std::string_view list, char separator, std::string_view name) {
    size_t pos = 0;
    while (pos <= list.size()) {
        size_t end = list.find(separator, pos);
        if (end == std::string_view::npos) end = list.size();
        std::string_view item = list.substr(pos, end - pos);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
        size_t eq = item.find('=');
        // The whole name must match and the first match wins: "page=1&page=2" gives "1".
        if (eq != std::string_view::npos && item.substr(0, eq) == name)
            return std::string(item.substr(eq + 1));
        pos = end + 1;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> queryValue(std::string_view query, std::string_view name) {
    return itemValue(query, '&', name);
}

}  // namespace vardle
