// The metrics of a scrape as text: the OpenMetrics text format, or Prometheus's text format
// 0.0.4 for a scraper that asks for that.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/metrics.h"

namespace vardle {

enum class MetricsFormat { OpenMetrics, Prometheus };

// The format the scraper's Accept header asks for: OpenMetrics when it names
// application/openmetrics-text, the 0.0.4 text format otherwise.
MetricsFormat negotiateMetricsFormat(std::optional<std::string_view> accept);
const char* metricsContentType(MetricsFormat format);
std::string renderMetrics(const Metrics& metrics, MetricsFormat format);

// "ADDR:PORT" (an IPv4 address, or an IPv6 one in brackets, and a port 1 to 65535) into its
// parts; nullopt for anything else.
struct ListenAddress {
    std::string address;
    int port = 0;
    bool loopback() const;
};
std::optional<ListenAddress> parseListenAddress(std::string_view text);

// The bearer token kept in a file only its owner may read or write (mode 0600 or stricter), a
// regular file of one line of at most kTokenFileLimit bytes, opened once: nullopt with why set
// (one line) when the file can't be read, is open to others, is longer or holds more lines,
// or holds no token.
constexpr size_t kTokenFileLimit = 4096;
std::optional<std::string> readTokenFile(const std::string& path, std::string& why);

// Compares a request's Authorization header with the token in time that does not depend on
// where they differ.
bool bearerMatches(std::optional<std::string_view> authorization, const std::string& token);

}  // namespace vardle
