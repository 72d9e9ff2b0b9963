#include "host/page_server.h"

#include <libsoup/soup.h>

#include "host/bridge_js.h"
#include "host/request_guard.h"
#include "host/served_files.h"

namespace vardle {

namespace {

constexpr const char* kSocketPath = "/_vardle/socket";
constexpr const char* kBridgePath = "/_vardle/bridge.js";
constexpr const char* kSecretHeader = "x-vardle-secret";
// The page's socket names this protocol, and carries the secret as a second one.
constexpr const char* kSocketProtocol = "vardle";
constexpr const char* kSecretProtocolPrefix = "secret.";

HttpResponse refusal(int status, const std::string& why) {
    HttpResponse r = HttpResponse::text(status, why + "\n");
    r.close = true;
    setSafeHeaders(r);
    return r;
}

HttpResponse jsonAnswer(int status, const Json& body) {
    HttpResponse r = HttpResponse::json(status, body.dump());
    setSafeHeaders(r);
    return r;
}

// The items of a comma-separated header, spaces around each dropped.
std::vector<std::string> listItems(std::string_view list) {
    std::vector<std::string> items;
    size_t pos = 0;
    while (pos <= list.size()) {
        size_t end = list.find(',', pos);
        if (end == std::string_view::npos) end = list.size();
        std::string_view item = list.substr(pos, end - pos);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
        items.emplace_back(item);
        pos = end + 1;
    }
    return items;
}

// An HTTP reply as the bridge's answer.
class HttpBridgeReply : public BridgeReply {
  public:
    explicit HttpBridgeReply(std::shared_ptr<HttpReply> reply) : reply_(std::move(reply)) {}
    void answer(int status, const Json& body) override { reply_->send(jsonAnswer(status, body)); }

  private:
    std::shared_ptr<HttpReply> reply_;
};

}  // namespace

std::string webSocketAccept(std::string_view key) {
    std::string text = std::string(key) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    GChecksum* sha1 = g_checksum_new(G_CHECKSUM_SHA1);
    g_checksum_update(sha1, reinterpret_cast<const guchar*>(text.data()),
                      static_cast<gssize>(text.size()));
    guint8 digest[20];
    gsize size = sizeof digest;
    g_checksum_get_digest(sha1, digest, &size);
    g_checksum_free(sha1);
    gchar* encoded = g_base64_encode(digest, size);
    std::string accept = encoded;
    g_free(encoded);
    return accept;
}

PageServer::PageServer(PageBridge& bridge, Platform& platform, std::string root,
                       HttpServerLimits limits)
    : bridge_(bridge),
      platform_(platform),
      root_(std::move(root)),
      secret_(makeSecret()),
      homeToken_(makeSecret().substr(0, 32)),
      http_([this](const IncomingRequest& r) { return check(r); },
            [this](IncomingRequest& r, std::shared_ptr<HttpReply> reply) {
                handle(r, std::move(reply));
            },
            limits) {
    bridge_.pageValues.emplace_back("home", homePath());
}

bool PageServer::listen(int port, std::string& why) {
    return http_.listen(port, why);
}

std::string PageServer::address() const {
    return "http://127.0.0.1:" + std::to_string(http_.port()) + "/#secret=" + secret_;
}

std::optional<HttpResponse> PageServer::check(const IncomingRequest& r) const {
    auto host = r.header("host");
    if (!host || !hostAllowed(*host, http_.port())) return refusal(403, "wrong host");
    auto origin = r.header("origin");
    bool bridge = r.path.rfind("/_vardle/", 0) == 0 && r.path != kBridgePath;
    // The core's own paths (calls and the socket) must say where they come from.
    if ((origin && !originAllowed(*origin, *host)) || (bridge && !origin))
        return refusal(403, "foreign origin");
    if (!bridge) {
        // The files: read, never written; a body has no business here.
        if (r.method != "GET" && r.method != "HEAD") return refusal(405, "method not allowed");
        if (r.contentLength > 0) return refusal(400, "a read has no body");
        // The home's files only under this start's token.
        if (r.path.rfind("/_home/", 0) == 0) {
            std::string_view rest = std::string_view(r.path).substr(7);
            if (!sameSecret(rest.substr(0, rest.find('/')), homeToken_) ||
                rest.find('/') == std::string_view::npos)
                return refusal(403, "no secret");
        }
        return std::nullopt;
    }
    bool hasSecret = false;
    if (r.path == kSocketPath) {
        if (!r.wantsWebSocket()) return refusal(426, "a WebSocket handshake only");
        auto protocols = r.header("sec-websocket-protocol");
        if (protocols)
            for (auto& item : listItems(*protocols))
                if (item.rfind(kSecretProtocolPrefix, 0) == 0 &&
                    sameSecret(std::string_view(item).substr(
                                   std::string_view(kSecretProtocolPrefix).size()),
                               secret_))
                    hasSecret = true;
    } else {
        if (r.method != "POST") return refusal(405, "method not allowed");
        auto given = r.header(kSecretHeader);
        hasSecret = given && sameSecret(*given, secret_);
    }
    if (!hasSecret) return refusal(403, "no secret");
    return std::nullopt;
}

void PageServer::handle(IncomingRequest& r, std::shared_ptr<HttpReply> reply) {
    if (r.path == kBridgePath) {
        HttpResponse script;
        script.body.assign(kBridgeJs, sizeof kBridgeJs - 1);
        script.set("Content-Type", "text/javascript; charset=utf-8");
        setSafeHeaders(script);
        reply->send(std::move(script));
        return;
    }
    if (r.path == kSocketPath) return openSocket(r, reply);
    if (r.path.rfind("/_home/", 0) == 0) {
        reply->send(serveHomeFile(*platform_.files, r.path.substr(homePath().size() - 1),
                                  platform_.images));
        return;
    }
    if (r.path.rfind("/_vardle/", 0) != 0) {
        reply->send(serveFile(root_, r.path, platform_.images));
        return;
    }
    auto parsed = parseJson(r.body);
    if (std::holds_alternative<JsonError>(parsed) || !std::get<Json>(parsed).isObject()) {
        reply->send(jsonAnswer(400, Json(Json::Object{{"error", "malformed request"}})));
        return;
    }
    bridge_.request(r.path.substr(9), std::get<Json>(parsed),
                    std::make_shared<HttpBridgeReply>(std::move(reply)));
}

void PageServer::openSocket(const IncomingRequest& r, const std::shared_ptr<HttpReply>& reply) {
    auto key = r.header("sec-websocket-key");
    auto version = r.header("sec-websocket-version");
    auto id = queryValue(r.query, "page");
    gsize keySize = 0;
    guchar* decoded = key ? g_base64_decode(std::string(*key).c_str(), &keySize) : nullptr;
    g_free(decoded);
    if (!key || keySize != 16 || !version || *version != "13") {
        reply->send(refusal(400, "malformed handshake"));
        return;
    }
    if (!id || !bridge_.socketWanted(*id)) {
        reply->send(refusal(403, "no such page"));
        return;
    }
    HttpResponse accept;
    accept.set("Upgrade", "websocket");
    accept.set("Connection", "Upgrade");
    accept.set("Sec-WebSocket-Accept", webSocketAccept(*key));
    accept.set("Sec-WebSocket-Protocol", kSocketProtocol);
    GIOStream* stream = reply->upgrade(std::move(accept));
    if (!stream) return;
    std::string url = "http://127.0.0.1:" + std::to_string(http_.port()) + r.target;
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    std::string origin(r.header("origin").value_or(""));
    SoupWebsocketConnection* socket = soup_websocket_connection_new(
        stream, uri, SOUP_WEBSOCKET_CONNECTION_SERVER, origin.c_str(), kSocketProtocol, nullptr);
    if (uri) g_uri_unref(uri);
    g_object_unref(stream);
    bridge_.attachSocket(*id, socket);
    g_object_unref(socket);
}

}  // namespace vardle
