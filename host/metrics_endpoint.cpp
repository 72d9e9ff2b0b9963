/*
 * Serves one core's metrics over HTTP and decides which requests may have them. runMetrics settles
 * the address and the token first, then opens the session, and only then listens, so a bad option
 * ends with status 2 before a core is touched; a failed listen ends with 1. The server gets two
 * callbacks: checkScrape returns a refusal or nothing, and the second samples the session and
 * renders the result in the format the scraper accepts.
 */
#include "host/metrics_endpoint.h"

#include <glib.h>

#include <iostream>

#include "host/http_server.h"
#include "host/session.h"
#include "host/signal_loop.h"

namespace vardle {

namespace {

bool loopbackHost(std::string_view host, int port) {
    std::string suffix = ":" + std::to_string(port);
    if (!host.ends_with(suffix)) return false;
    // The suffix is known to be there, so the subtraction can't wrap.
    std::string_view name = host.substr(0, host.size() - suffix.size());
    if (name == "localhost" || name == "[::1]") return true;
    // parseListenAddress wants the whole ADDR:PORT, hence the suffix put back. It takes numeric
    // addresses, so a DNS name other than localhost gives nullopt whatever it resolves to.
    auto dotted = parseListenAddress(std::string(name) + suffix);
    return dotted && dotted->loopback();
}

}  // namespace

// The first check that fails picks the status, so the order matters: method, body, Host, token,
// path. A token that is set is asked for on the loopback too.
std::optional<HttpResponse> checkScrape(const IncomingRequest& request, const ListenAddress& listen,
                                        const std::optional<std::string>& token) {
    if (request.method != "GET" && request.method != "HEAD")
        return HttpResponse::text(405, "only GET /metrics").set("Allow", "GET, HEAD");
    if (request.contentLength > 0) return HttpResponse::text(413, "a scrape has no body");
    if (listen.loopback()) {
        auto host = request.header("host");
        if (!host || !loopbackHost(*host, listen.port))
            return HttpResponse::text(403, "the Host must name this machine's loopback");
    }
    if (token && !bearerMatches(request.header("authorization"), *token))
        return HttpResponse::text(401, "a bearer token is needed")
            .set("WWW-Authenticate", "Bearer realm=\"vardle\"");
    if (request.path != "/metrics") return HttpResponse::text(404, "the metrics are at /metrics");
    return std::nullopt;
}

int runMetrics(const PluginApi& api, Machine& machine, EventSink& events,
               const HostOptions& options) {
    auto listen = parseListenAddress(options.listen);
    if (!listen) {
        std::cerr << "vardle-host: --listen takes ADDR:PORT (an IP address and a port)\n";
        return 2;
    }
    std::optional<std::string> token;
    if (!options.tokenFile.empty()) {
        std::string why;
        token = readTokenFile(options.tokenFile, why);
        if (!token) {
            std::cerr << "vardle-host: " << why << "\n";
            return 2;
        }
    } else if (!listen->loopback()) {
        std::cerr << "vardle-host: listening on " << listen->address
                  << " needs --token-file FILE: the bearer token a scraper sends\n";
        return 2;
    }

    // The server's callbacks hold listen, token and session by reference. All three are declared
    // before the server, so they are destroyed after it.
    Session session(api, machine, events);
    // Sampled when a scraper asks, never in the background. A scrape is sampled and answered
    // whole on the main loop, so one that arrives meanwhile waits for it rather than sampling
    // at the same time.
    HttpServer server(
        [&](const IncomingRequest& request) { return checkScrape(request, *listen, token); },
        [&](IncomingRequest& request, std::shared_ptr<HttpReply> reply) {
            Metrics metrics;
            if (!session.sampleMetrics(metrics)) {
                reply->send(HttpResponse::text(503, "the core is closed"));
                return;
            }
            MetricsFormat format = negotiateMetricsFormat(request.header("accept"));
            HttpResponse response;
            response.status = 200;
            response.body = renderMetrics(metrics, format);
            response.set("Content-Type", metricsContentType(format));
            reply->send(std::move(response));
        });
    std::string why;
    if (!server.listen(listen->address, listen->port, why)) {
        std::cerr << "vardle-host: can't listen on " << options.listen << ": " << why << "\n";
        return 1;
    }
    SignalLoop loop;
    // An IPv6 address needs its brackets back in a URL: "::1" is shown as "[::1]".
    std::string shown = listen->address.find(':') != std::string::npos ? "[" + listen->address + "]"
                                                                       : listen->address;
    std::cout << "http://" << shown << ":" << server.port() << "/metrics" << std::endl;

    loop.run();
    session.close();
    return 0;
}

}  // namespace vardle
