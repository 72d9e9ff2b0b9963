#include "platform/linux/soup_http.h"

#include <libsoup/soup.h>

#include <cmath>
#include <functional>

namespace vardle::linux_source {

// One GET in flight. Its callbacks each hold a reference, so it outlives whoever gave up on
// it; once ended it reports nothing more.
struct SoupTransfer {
    ~SoupTransfer() {
        if (stream) g_object_unref(stream);
        if (message) g_object_unref(message);
        if (cancellable) g_object_unref(cancellable);
    }
    GMainContext* context = nullptr;  // where the deadline runs
    SoupSession* session = nullptr;   // not owned: it outlives every transfer made on it
    GCancellable* cancellable = nullptr;
    SoupMessage* message = nullptr;
    GInputStream* stream = nullptr;
    GSource* deadline = nullptr;
    size_t maxBody = 0;
    size_t received = 0;
    int redirects = 0;
    bool ignoreCache = false;
    bool ended = false;
    std::function<void(int)> onResponse;
    std::function<void(std::string)> onData;
    std::function<void(bool)> onEnd;  // true: the body was read to its end
};

namespace {

using TransferRef = std::shared_ptr<SoupTransfer>;

// As many redirects as a browser follows before it gives up.
constexpr int kMaxRedirects = 20;

// A heap copy of the reference, for a C callback's user data.
gpointer hold(const TransferRef& t) {
    return new TransferRef(t);
}
TransferRef take(gpointer data) {
    auto* box = static_cast<TransferRef*>(data);
    TransferRef t = *box;
    delete box;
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
    g_cancellable_cancel(t->cancellable);  // stops what is still under way
    // The message completes when its stream goes: here, on the context it was sent from.
    if (t->stream) {
        g_object_unref(t->stream);
        t->stream = nullptr;
    }
    auto onEnd = std::move(t->onEnd);
    t->onResponse = nullptr;
    t->onData = nullptr;
    if (onEnd) onEnd(ok);
}

void readNext(const TransferRef& t);

void bodyRead(GObject* source, GAsyncResult* result, gpointer data) {
    TransferRef t = take(data);
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, nullptr);
    if (t->ended) {
        if (bytes) g_bytes_unref(bytes);
        return;
    }
    if (!bytes) return end(t, false);
    gsize size = 0;
    auto* piece = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    if (size == 0) {
        g_bytes_unref(bytes);
        return end(t, true);
    }
    t->received += size;
    if (t->received > t->maxBody) {
        g_bytes_unref(bytes);
        return end(t, false);
    }
    std::string text(piece, size);
    g_bytes_unref(bytes);
    if (t->onData) t->onData(std::move(text));
    if (!t->ended) readNext(t);
}

void readNext(const TransferRef& t) {
    g_input_stream_read_bytes_async(t->stream, 16 * 1024, G_PRIORITY_DEFAULT, t->cancellable,
                                    bodyRead, hold(t));
}

void send(const TransferRef& t, SoupMessage* message);

// The port an address reaches, its scheme's own when it names none.
int portOf(GUri* uri) {
    int port = g_uri_get_port(uri);
    if (port > 0) return port;
    return g_ascii_strcasecmp(g_uri_get_scheme(uri), "https") == 0 ? 443 : 80;
}

// The address a redirect names, when it stays on the server asked (same scheme, host and
// port): the setting names one server, and a redirect must not make it any other.
GUri* sameServerRedirect(SoupMessage* message) {
    const char* location =
        soup_message_headers_get_one(soup_message_get_response_headers(message), "Location");
    if (!location) return nullptr;
    GUri* from = soup_message_get_uri(message);
    GUri* to =
        g_uri_parse_relative(from, location, static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
    if (!to) return nullptr;
    const char* fromHost = g_uri_get_host(from);
    const char* toHost = g_uri_get_host(to);
    bool same = g_ascii_strcasecmp(g_uri_get_scheme(from), g_uri_get_scheme(to)) == 0 && fromHost &&
                toHost && g_ascii_strcasecmp(fromHost, toHost) == 0 && portOf(from) == portOf(to);
    if (same) return to;
    g_uri_unref(to);
    return nullptr;
}

bool isRedirect(unsigned status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void sent(GObject* source, GAsyncResult* result, gpointer data) {
    TransferRef t = take(data);
    GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), result, nullptr);
    if (t->ended) {
        if (stream) g_object_unref(stream);
        return;
    }
    if (!stream) return end(t, false);
    t->stream = stream;
    unsigned status = soup_message_get_status(t->message);
    if (isRedirect(status)) {
        // Followed by hand, and only on the same server; a redirect anywhere else, or one
        // too many, fails the request.
        GUri* next = t->redirects < kMaxRedirects ? sameServerRedirect(t->message) : nullptr;
        g_object_unref(t->stream);
        t->stream = nullptr;
        if (!next) return end(t, false);
        ++t->redirects;
        SoupMessage* message = soup_message_new_from_uri("GET", next);
        g_uri_unref(next);
        g_object_unref(t->message);
        t->message = nullptr;
        return send(t, message);
    }
    if (t->onResponse) t->onResponse(static_cast<int>(status));
    if (!t->ended) readNext(t);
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
    delete static_cast<TransferRef*>(data);
}

// Sends one message of the transfer (the first, or one a redirect named).
void send(const TransferRef& t, SoupMessage* message) {
    soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
    if (t->ignoreCache) {
        SoupMessageHeaders* headers = soup_message_get_request_headers(message);
        soup_message_headers_replace(headers, "Cache-Control", "no-cache");
        soup_message_headers_replace(headers, "Pragma", "no-cache");
    }
    t->message = message;
    soup_session_send_async(t->session, message, G_PRIORITY_DEFAULT, t->cancellable, sent, hold(t));
}

// Starts the GET on the session; false when the address can't be used (nothing starts).
bool start(SoupSession* session, GMainContext* context, const HttpRequest& r,
           const TransferRef& t) {
    SoupMessage* message = soup_message_new("GET", r.url.c_str());
    if (!message) return false;
    t->session = session;
    t->ignoreCache = r.ignoreCache;
    t->context = context;
    t->cancellable = g_cancellable_new();
    t->maxBody = r.maxBodyBytes;
    double seconds = std::isfinite(r.timeoutSeconds) ? std::max(0.0, r.timeoutSeconds) : 0;
    guint ms = seconds > 4e6 ? 4000000000u : static_cast<guint>(std::ceil(seconds * 1000));
    t->deadline = g_timeout_source_new(ms);
    g_source_set_callback(t->deadline, deadlinePassed, hold(t), dropHold);
    g_source_attach(t->deadline, context);
    send(t, message);
    return true;
}

SoupSession* newSession() {
    return soup_session_new_with_options("user-agent", "vardle", "max-conns-per-host", 2, nullptr);
}

}  // namespace

SoupHttp::SoupHttp(std::optional<std::string> makerServer) : makerServer_(std::move(makerServer)) {}

SoupHttp::~SoupHttp() {
    for (auto& [id, t] : inFlight_) {
        t->onEnd = nullptr;
        end(t, false);
    }
    inFlight_.clear();
    if (session_) {
        soup_session_abort(session_);
        g_object_unref(session_);
    }
}

std::optional<HttpAnswer> SoupHttp::get(const HttpRequest& request) {
    // A context of its own: only this request's sources run while the caller waits.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    SoupSession* session = newSession();

    auto t = std::make_shared<SoupTransfer>();
    HttpAnswer answer;
    bool ok = false;
    t->onResponse = [&answer](int status) { answer.status = status; };
    t->onData = [&answer](std::string piece) { answer.body += piece; };
    t->onEnd = [&ok](bool complete) { ok = complete; };
    bool started = start(session, context, request, t);
    while (started && !t->ended) g_main_context_iteration(context, TRUE);
    // After the end, let the cancelled operations finish on this context before it goes.
    if (started) {
        soup_session_abort(session);
        while (g_main_context_iteration(context, FALSE)) {
        }
    }
    t->onResponse = nullptr;
    t->onData = nullptr;
    g_object_unref(session);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    if (!ok) return std::nullopt;
    return answer;
}

uint64_t SoupHttp::startGet(const HttpRequest& request, HttpDelegate& delegate) {
    if (!session_) session_ = newSession();
    uint64_t id = nextId_++;
    auto t = std::make_shared<SoupTransfer>();
    t->onResponse = [&delegate](int status) { delegate.response(status); };
    t->onData = [&delegate](std::string piece) { delegate.data(piece); };
    t->onEnd = [this, id, &delegate](bool complete) {
        inFlight_.erase(id);
        if (complete)
            delegate.finished();
        else
            delegate.failed();
    };
    if (!start(session_, g_main_context_default(), request, t)) return 0;
    inFlight_[id] = t;
    return id;
}

void SoupHttp::cancel(uint64_t request) {
    auto it = inFlight_.find(request);
    if (it == inFlight_.end()) return;
    TransferRef t = it->second;
    inFlight_.erase(it);
    t->onEnd = nullptr;
    end(t, false);
}

}  // namespace vardle::linux_source
