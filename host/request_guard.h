// The checks every request to the served page passes before anything is done for it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vardle {

// A fresh secret for this start: 32 random bytes as hex.
std::string makeSecret();

// Compares without stopping at the first difference, so the time taken says nothing about
// how much of a guess was right.
bool sameSecret(std::string_view a, std::string_view b);

// The Host header must name the loopback address and port served; a page reached through any
// other name (a rebound DNS name among them) is refused.
bool hostAllowed(std::string_view host, int port);

// An Origin must be the page's own: the scheme and the Host it was served under.
bool originAllowed(std::string_view origin, std::string_view host);

// The value of one parameter in a query text ("a=1&secret=..."), not decoded: the secret is
// hex and needs no decoding.
std::optional<std::string> queryValue(std::string_view query, std::string_view name);

}  // namespace vardle
