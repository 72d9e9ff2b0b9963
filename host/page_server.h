// The HTTP side of serve: the widget folder's files and the page bridge's requests on
// loopback, each request checked at its head (the Host and Origin the page was served under,
// the secret on everything that reaches the core) before anything is read or done for it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "host/http_server.h"
#include "host/page_bridge.h"

namespace vardle {

class PageServer {
  public:
    PageServer(PageBridge& bridge, std::string root, HttpServerLimits limits = {});

    bool listen(int port, std::string& why);
    int port() const { return http_.port(); }
    // The address to open: the secret rides in the fragment, which no server receives; the
    // bridge keeps it in the page's own storage and sends it with every request to the core.
    std::string address() const;
    const std::string& secret() const { return secret_; }

    // Why a request is refused at its head, or nullopt when it may go on.
    std::optional<HttpResponse> check(const HttpRequest& request) const;

  private:
    void handle(HttpRequest& request, std::shared_ptr<HttpReply> reply);
    void openSocket(const HttpRequest& request, const std::shared_ptr<HttpReply>& reply);

    PageBridge& bridge_;
    std::string root_;
    std::string secret_;
    HttpServer http_;
};

// The value a WebSocket handshake's answer carries for the key it was sent.
std::string webSocketAccept(std::string_view key);

}  // namespace vardle
