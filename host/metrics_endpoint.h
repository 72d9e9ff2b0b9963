// vardle-host metrics: one core whose samplers a scraper reads at GET /metrics.
#pragma once

#include <optional>
#include <string>

#include "host/host_options.h"
#include "host/http_request.h"
#include "host/metrics_text.h"
#include "host/plugin_loader.h"

namespace vardle {

// What the endpoint lets through, decided at a request's head: GET or HEAD of /metrics, no
// body, on loopback a Host that names the loopback (no other site's page reaches it by a
// renamed host), and the bearer token when one is set. nullopt lets the request go on.
std::optional<HttpResponse> checkScrape(const IncomingRequest& request, const ListenAddress& listen,
                                        const std::optional<std::string>& token);

// Serves until SIGINT or SIGTERM; the exit status.
int runMetrics(const PluginApi& api, Machine& machine, EventSink& events,
               const HostOptions& options);

}  // namespace vardle
