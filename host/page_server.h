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
    // root: the widget folder; platform: the machine's files (the home's files the page is
    // shown) and images (TIFF to PNG).
    PageServer(PageBridge& bridge, Platform& platform, std::string root,
               HttpServerLimits limits = {});

    bool listen(int port, std::string& why);
    int port() const { return http_.port(); }
    // The address to open: the secret rides in the fragment, which no server receives; the
    // bridge keeps it in the page's own storage and sends it with every request to the core.
    std::string address() const;
    const std::string& secret() const { return secret_; }
    // Where the page finds the home's files it is shown: "/_home/TOKEN/", the token given to
    // the page with its core (an image address can carry no header).
    std::string homePath() const { return "/_home/" + homeToken_ + "/"; }

    // Why a request is refused at its head, or nullopt when it may go on.
    std::optional<HttpResponse> check(const IncomingRequest& request) const;

  private:
    void handle(IncomingRequest& request, std::shared_ptr<HttpReply> reply);
    void openSocket(const IncomingRequest& request, const std::shared_ptr<HttpReply>& reply);

    PageBridge& bridge_;
    Platform& platform_;
    std::string root_;
    std::string secret_;
    std::string homeToken_;
    HttpServer http_;
};

// The value a WebSocket handshake's answer carries for the key it was sent.
std::string webSocketAccept(std::string_view key);

}  // namespace vardle
