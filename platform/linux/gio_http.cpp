#include "platform/linux/gio_http.h"

#include <gio/gio.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/linux/http_response.h"

namespace vardle::linux_source {

// One GET in flight. Every operation under way holds a reference, so it outlives whoever gave
// up on it and lets go of its connection only once nothing uses it; once ended it reports
// nothing more.
struct GioTransfer {
    ~GioTransfer() {
        if (connection) g_object_unref(connection);
        if (client) g_object_unref(client);
        if (uri) g_uri_unref(uri);
        if (cancellable) g_object_unref(cancellable);
    }
    GSocketClient* client = nullptr;
    GCancellable* cancellable = nullptr;
    GSocketConnection* connection = nullptr;
    GUri* uri = nullptr;  // of the request under way (the first, or one a redirect named)
    GSource* deadline = nullptr;
    std::string request;  // its bytes, kept while they are written
    std::optional<HttpResponseReader> reader;
    size_t maxBody = 0;
    int redirects = 0;
    int pending = 0;  // operations whose callback has not run yet
    bool ignoreCache = false;
    bool ended = false;
    std::function<void(int)> onResponse;
    std::function<void(std::string)> onData;
    std::function<void(bool)> onEnd;  // true: the body was read to its end
};

namespace {

using TransferRef = std::shared_ptr<GioTransfer>;

// As many redirects as a browser follows before it gives up.
constexpr int kMaxRedirects = 20;
constexpr gsize kReadBytes = 16 * 1024;

// A heap copy of the reference for an operation's user data, counted until its callback.
gpointer hold(const TransferRef& t) {
    ++t->pending;
    return new TransferRef(t);
}
TransferRef take(gpointer data) {
    auto* box = static_cast<TransferRef*>(data);
    TransferRef t = *box;
    delete box;
    --t->pending;
    return t;
}

void end(const TransferRef& t, bool ok) {
    if (t->ended) return;
    t->ended = true;
    if (t->deadline) {
        g_source_destroy(t->deadline);
        g_source_unref(t->deadline);
        t->deadline = nullptr;
    }
    // Stops what is still under way; the connection closes when its last operation is done.
    g_cancellable_cancel(t->cancellable);
    auto onEnd = std::move(t->onEnd);
    t->onResponse = nullptr;
    t->onData = nullptr;
    if (onEnd) onEnd(ok);
}

// The port an address reaches, its scheme's own when it names none.
int portOf(GUri* uri) {
    int port = g_uri_get_port(uri);
    if (port > 0) return port;
    return g_ascii_strcasecmp(g_uri_get_scheme(uri), "https") == 0 ? 443 : 80;
}

bool isHttps(GUri* uri) {
    return g_ascii_strcasecmp(g_uri_get_scheme(uri), "https") == 0;
}

// What may stand in a request line or a Host field unchanged: visible ASCII. Anything else
// (a blank, CR or LF from a redirect's address) would change what the request says.
bool isPlainText(const char* s) {
    for (; *s; ++s)
        if (static_cast<unsigned char>(*s) <= 0x20 || static_cast<unsigned char>(*s) >= 0x7F)
            return false;
    return true;
}

// The host as it stands in an address: an IPv6 address in brackets.
std::string hostPart(GUri* uri) {
    std::string host = g_uri_get_host(uri);
    return host.find(':') == std::string::npos ? host : "[" + host + "]";
}

// The request's bytes, or "" when the address can't be asked as it is.
std::string requestText(GUri* uri, bool ignoreCache) {
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    if (!scheme || !host || !*host || !isPlainText(host)) return "";
    if (g_ascii_strcasecmp(scheme, "http") != 0 && g_ascii_strcasecmp(scheme, "https") != 0)
        return "";
    std::string target = g_uri_get_path(uri);
    if (target.empty()) target = "/";
    if (const char* query = g_uri_get_query(uri)) target += std::string("?") + query;
    if (target[0] != '/' || !isPlainText(target.c_str())) return "";
    std::string hostField = hostPart(uri);
    int port = portOf(uri);
    if (port != (isHttps(uri) ? 443 : 80)) hostField += ":" + std::to_string(port);
    std::string text = "GET " + target + " HTTP/1.1\r\nHost: " + hostField +
                       "\r\nUser-Agent: vardle\r\nAccept: */*\r\nAccept-Encoding: identity\r\n";
    if (ignoreCache) text += "Cache-Control: no-cache\r\nPragma: no-cache\r\n";
    // One request a connection: nothing is kept open between checks.
    return text + "Connection: close\r\n\r\n";
}

constexpr auto kUriFlags =
    static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE);

// The address a redirect names, when it stays on the server asked (same scheme, host and
// port): the setting names one server, and a redirect must not make it any other.
GUri* sameServerRedirect(GUri* from, const std::string& location) {
    GUri* to = g_uri_parse_relative(from, location.c_str(), kUriFlags, nullptr);
    if (!to) return nullptr;
    const char* fromHost = g_uri_get_host(from);
    const char* toHost = g_uri_get_host(to);
    bool same = g_ascii_strcasecmp(g_uri_get_scheme(from), g_uri_get_scheme(to)) == 0 && fromHost &&
                toHost && g_ascii_strcasecmp(fromHost, toHost) == 0 && portOf(from) == portOf(to);
    if (same) return to;
    g_uri_unref(to);
    return nullptr;
}

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void connect(const TransferRef& t);

// Followed by hand, and only on the same server; a redirect anywhere else, one without a
// usable address, or one too many, fails the request.
void followRedirect(const TransferRef& t) {
    auto location = t->reader->header("Location");
    GUri* next =
        location && t->redirects < kMaxRedirects ? sameServerRedirect(t->uri, *location) : nullptr;
    std::string text = next ? requestText(next, t->ignoreCache) : "";
    if (text.empty()) {
        if (next) g_uri_unref(next);
        return end(t, false);
    }
    ++t->redirects;
    g_uri_unref(t->uri);
    t->uri = next;
    t->request = std::move(text);
    // Nothing is under way on the old connection (this is its read's callback).
    g_object_unref(t->connection);
    t->connection = nullptr;
    t->reader.reset();
    connect(t);
}

void readNext(const TransferRef& t);

void bodyRead(GObject* source, GAsyncResult* result, gpointer data) {
    TransferRef t = take(data);
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, nullptr);
    if (t->ended || !bytes) {
        if (bytes) g_bytes_unref(bytes);
        return end(t, false);
    }
    gsize size = 0;
    auto* piece = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    HttpResponseReader& reader = *t->reader;
    bool hadHead = reader.headRead();
    std::string body;
    // An end of the stream is complete only where the answer's framing lets it end there.
    auto state = size == 0 ? reader.closed() : reader.feed(std::string_view(piece, size), body);
    g_bytes_unref(bytes);
    if (!hadHead && reader.headRead()) {
        if (isRedirect(reader.status())) return followRedirect(t);
        if (t->onResponse) t->onResponse(reader.status());
        if (t->ended) return;
    }
    if (state == HttpResponseReader::State::Failed) return end(t, false);
    if (!body.empty() && t->onData) t->onData(std::move(body));
    if (t->ended) return;
    if (state == HttpResponseReader::State::Complete) return end(t, true);
    readNext(t);
}

void readNext(const TransferRef& t) {
    GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(t->connection));
    g_input_stream_read_bytes_async(in, kReadBytes, G_PRIORITY_DEFAULT, t->cancellable, bodyRead,
                                    hold(t));
}

void written(GObject* source, GAsyncResult* result, gpointer data) {
    TransferRef t = take(data);
    gboolean ok =
        g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, nullptr);
    if (t->ended || !ok) return end(t, false);
    t->reader.emplace(t->maxBody);
    readNext(t);
}

void connected(GObject* source, GAsyncResult* result, gpointer data) {
    TransferRef t = take(data);
    GSocketConnection* connection =
        g_socket_client_connect_to_uri_finish(G_SOCKET_CLIENT(source), result, nullptr);
    if (t->ended || !connection) {
        if (connection) g_object_unref(connection);
        return end(t, false);
    }
    t->connection = connection;
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
    g_output_stream_write_all_async(out, t->request.data(), t->request.size(), G_PRIORITY_DEFAULT,
                                    t->cancellable, written, hold(t));
}

// Connects to the server of t->uri. Only scheme, host and port go to GSocketClient: it picks
// the proxy by them and, for https, checks the certificate against the host name.
void connect(const TransferRef& t) {
    std::string server = std::string(g_uri_get_scheme(t->uri)) + "://" + hostPart(t->uri) + ":" +
                         std::to_string(portOf(t->uri));
    g_socket_client_connect_to_uri_async(t->client, server.c_str(),
                                         static_cast<guint16>(portOf(t->uri)), t->cancellable,
                                         connected, hold(t));
}

gboolean deadlinePassed(gpointer data) {
    TransferRef t = *static_cast<TransferRef*>(data);
    if (t->deadline) {
        g_source_unref(t->deadline);
        t->deadline = nullptr;
    }
    end(t, false);
    return G_SOURCE_REMOVE;
}

void dropHold(gpointer data) {
    take(data);
}

// Starts the GET on the thread's default main context; false when the address can't be
// used (nothing starts).
bool start(const HttpRequest& r, const TransferRef& t) {
    GUri* uri = g_uri_parse(r.url.c_str(), kUriFlags, nullptr);
    if (!uri) return false;
    t->request = requestText(uri, r.ignoreCache);
    if (t->request.empty()) {
        g_uri_unref(uri);
        return false;
    }
    t->uri = uri;
    t->ignoreCache = r.ignoreCache;
    t->maxBody = r.maxBodyBytes;
    t->cancellable = g_cancellable_new();
    t->client = g_socket_client_new();
    g_socket_client_set_tls(t->client, isHttps(uri));
    double seconds = std::isfinite(r.timeoutSeconds) ? std::max(0.0, r.timeoutSeconds) : 0;
    guint ms = seconds > 4e6 ? 4000000000u : static_cast<guint>(std::ceil(seconds * 1000));
    t->deadline = g_timeout_source_new(ms);
    g_source_set_callback(t->deadline, deadlinePassed, hold(t), dropHold);
    g_source_attach(t->deadline, g_main_context_get_thread_default());
    connect(t);
    return true;
}

}  // namespace

GioHttp::GioHttp(std::optional<std::string> makerServer) : makerServer_(std::move(makerServer)) {}

GioHttp::~GioHttp() {
    for (auto& [id, t] : inFlight_) {
        t->onEnd = nullptr;
        end(t, false);
    }
    inFlight_.clear();
}

std::optional<HttpAnswer> GioHttp::get(const HttpRequest& request) {
    // A context of its own: only this request's sources run while the caller waits.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    auto t = std::make_shared<GioTransfer>();
    HttpAnswer answer;
    bool ok = false;
    t->onResponse = [&answer](int status) { answer.status = status; };
    t->onData = [&answer](std::string piece) { answer.body += piece; };
    t->onEnd = [&ok](bool complete) { ok = complete; };
    bool started = start(request, t);
    while (started && !t->ended) g_main_context_iteration(context, TRUE);
    // The operations it cancelled end on this context: let each callback run before it goes.
    while (t->pending > 0) g_main_context_iteration(context, TRUE);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    if (!ok) return std::nullopt;
    return answer;
}

uint64_t GioHttp::startGet(const HttpRequest& request, HttpDelegate& delegate) {
    uint64_t id = nextId_++;
    auto t = std::make_shared<GioTransfer>();
    t->onResponse = [&delegate](int status) { delegate.response(status); };
    t->onData = [&delegate](std::string piece) { delegate.data(piece); };
    t->onEnd = [this, id, &delegate](bool complete) {
        inFlight_.erase(id);
        if (complete)
            delegate.finished();
        else
            delegate.failed();
    };
    if (!start(request, t)) return 0;
    inFlight_[id] = t;
    return id;
}

void GioHttp::cancel(uint64_t request) {
    auto it = inFlight_.find(request);
    if (it == inFlight_.end()) return;
    TransferRef t = it->second;
    inFlight_.erase(it);
    t->onEnd = nullptr;
    end(t, false);
}

}  // namespace vardle::linux_source
