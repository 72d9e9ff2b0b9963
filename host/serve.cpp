#include "host/serve.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <iostream>
#include <map>
#include <memory>

#include "host/bridge_js.h"
#include "host/browser_page.h"
#include "host/installer_notifications.h"
#include "host/request_guard.h"
#include "platform/files.h"
#include "platform/posix_files.h"

namespace vardle {

namespace {

// A call's arguments or an evaluation's result; a page never needs more.
constexpr goffset kMaxBody = 1 << 20;
constexpr size_t kMaxFile = 64u << 20;
// How long an operation waits for the page to answer an evaluation before it goes on with
// no text.
constexpr guint kEvaluateTimeoutMs = 10000;
// A page that made its core but never connected its socket is given up after this long:
// nothing would tell us that it went away.
constexpr guint kConnectTimeoutS = 60;
constexpr const char* kRefused = "vardle-refused";
constexpr const char* kTrade = "vardle-trade";
// Where the page finds the wallpaper picture and the core's cached icons.
constexpr const char* kWallpaperPath = "/_home/wallpaper.png";
constexpr const char* kCachePrefix = "/_home/cache/";

const char* contentTypeOf(const std::string& path) {
    static const std::map<std::string, const char*> types = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".png", "image/png"},
        {".tiff", "image/tiff"},
        {".tif", "image/tiff"},
        {".jpg", "image/jpeg"},
        {".svg", "image/svg+xml"},
        {".json", "application/json"},
        {".plist", "application/xml"},
        {".txt", "text/plain; charset=utf-8"},
        {".ico", "image/x-icon"},
    };
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        auto it = types.find(path.substr(dot));
        if (it != types.end()) return it->second;
    }
    return "application/octet-stream";
}

// The bridge goes first in the page's head, so that the page's own scripts find the core.
std::string injectBridge(std::string html) {
    static const std::string tag = "<script src=\"/_vardle/bridge.js\"></script>";
    size_t head = html.find("<head");
    if (head != std::string::npos) {
        size_t close = html.find('>', head);
        if (close != std::string::npos) return html.insert(close + 1, tag);
    }
    size_t doctype = html.find("<!");
    if (doctype != std::string::npos) {
        size_t close = html.find('>', doctype);
        if (close != std::string::npos) return html.insert(close + 1, tag);
    }
    return tag + html;
}

void setSafeHeaders(SoupServerMessage* msg) {
    SoupMessageHeaders* h = soup_server_message_get_response_headers(msg);
    soup_message_headers_replace(h, "Cache-Control", "no-store");
    soup_message_headers_replace(h, "X-Content-Type-Options", "nosniff");
    soup_message_headers_replace(h, "Cross-Origin-Resource-Policy", "same-origin");
    soup_message_headers_replace(h, "X-Frame-Options", "DENY");
    soup_message_headers_replace(h, "Content-Security-Policy", "frame-ancestors 'none'");
    soup_message_headers_replace(h, "Referrer-Policy", "no-referrer");
}

void answerText(SoupServerMessage* msg, guint status, const std::string& text) {
    soup_server_message_set_status(msg, status, nullptr);
    soup_server_message_set_response(msg, "text/plain; charset=utf-8", SOUP_MEMORY_COPY,
                                     text.data(), text.size());
    setSafeHeaders(msg);
}

void answerJson(SoupServerMessage* msg, guint status, const Json& body) {
    std::string text = body.dump();
    soup_server_message_set_status(msg, status, nullptr);
    soup_server_message_set_response(msg, "application/json", SOUP_MEMORY_COPY, text.data(),
                                     text.size());
    setSafeHeaders(msg);
}

Json errorJson(const std::string& why) {
    return Json(Json::Object{{"error", why}});
}

}  // namespace

class ServeHost : public PageHost, public WidgetLayer {
  public:
    ServeHost(const PluginApi& api, Machine& machine, EventSink& events, std::string root)
        : api_(api), machine_(machine), events_(events), root_(std::move(root)) {
        secret_ = makeSecret();
        machine_.platform().widgetLayer = this;
    }
    ~ServeHost() override;

    bool listen(int port, std::string& why);
    std::string address() const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/?secret=" + secret_;
    }
    bool openBrowser(std::string& why);
    // A described machine's file, merged in again (as a merge patch) whenever it changes, so
    // that a served page can be shown a changing machine.
    void followMachineFile(std::string path) {
        machineFile_ = std::move(path);
        machineFileStamp_ = fileStamp(machineFile_);
    }
    void run();
    void quit() {
        if (loop_) g_main_loop_quit(loop_);
    }

    // PageHost
    std::optional<std::string> evaluateIn(BrowserPage& page, const std::string& text) override;
    // WidgetLayer: process-wide, so every open page hears it.
    void postNotification(const std::string& name) override;

  private:
    // A page's call; without a page, a page to open (no request) or a machine patch.
    struct Job {
        std::string page;
        SoupServerMessage* msg;  // referenced, paused
        Json request;
    };

    static void onRequestStarted(SoupServer*, SoupServerMessage* msg, gpointer self);
    static void onGotHeaders(SoupServerMessage* msg, gpointer self);
    static void onFile(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                       gpointer self);
    static void onBridge(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                         gpointer self);
    static void onSocket(SoupServer*, SoupServerMessage* msg, const char* path,
                         SoupWebsocketConnection* connection, gpointer self);
    static void onSocketMessage(SoupWebsocketConnection*, gint type, GBytes* message,
                                gpointer page);
    static void onSocketClosed(SoupWebsocketConnection*, gpointer page);

    // Why the request is refused, or empty when it may go on.
    guint check(SoupServerMessage* msg, std::string& why);
    void serveFile(SoupServerMessage* msg, const char* path);
    std::optional<std::string> desktopFile(const std::string& path);
    void bridgeRequest(SoupServerMessage* msg, const std::string& path);
    void openPage(SoupServerMessage* msg);
    void takeAnswer(SoupServerMessage* msg, const Json& request);
    void schedulePump();
    void pump();
    void runCall(Job& job);
    void reply(SoupServerMessage* msg, const Json& body);
    void closePage(BrowserPage& page);
    void releaseClosedPages();
    void releasePage(const std::string& id);
    void tickMachine();
    BrowserPage* findPage(const Json& request);

    const PluginApi& api_;
    Machine& machine_;
    EventSink& events_;
    std::string root_;
    std::string secret_;
    std::string cookieName_;
    int port_ = 0;
    SoupServer* server_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::map<std::string, std::unique_ptr<BrowserPage>> pages_;
    std::map<std::string, guint> connectTimers_;
    std::deque<Job> jobs_;
    bool pumpScheduled_ = false;
    // An operation is running (possibly waiting for the page): nothing else may start.
    bool running_ = false;
    uint64_t nextSeq_ = 0;
    std::string redirectFolder_;
    guint tick_ = 0;
    gint64 lastTick_ = 0;
    std::string machineFile_;
    int64_t machineFileStamp_ = 0;
    static int64_t fileStamp(const std::string& path) {
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) return 0;
        return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    void reloadMachineFile();
};

ServeHost::~ServeHost() {
    if (tick_) g_source_remove(tick_);
    for (auto& job : jobs_) {
        answerText(job.msg, SOUP_STATUS_SERVICE_UNAVAILABLE, "the host is stopping\n");
        soup_server_message_unpause(job.msg);
        g_object_unref(job.msg);
    }
    jobs_.clear();
    std::vector<std::string> ids;
    for (auto& [id, page] : pages_) ids.push_back(id);
    for (auto& id : ids) releasePage(id);
    if (server_) {
        soup_server_disconnect(server_);
        g_object_unref(server_);
    }
    if (!redirectFolder_.empty()) PosixFiles("").removeTree(redirectFolder_);
    if (loop_) g_main_loop_unref(loop_);
    machine_.platform().widgetLayer = nullptr;
}

bool ServeHost::listen(int port, std::string& why) {
    server_ = soup_server_new("server-header", "vardle-host", nullptr);
    g_signal_connect(server_, "request-started", G_CALLBACK(onRequestStarted), this);
    soup_server_add_handler(server_, nullptr, onFile, this, nullptr);
    soup_server_add_handler(server_, "/_vardle", onBridge, this, nullptr);
    soup_server_add_websocket_handler(server_, "/_vardle/socket", nullptr, nullptr, onSocket, this,
                                      nullptr);
    GError* error = nullptr;
    // Loopback only: the page is the user's own.
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, static_cast<guint16>(port));
    g_object_unref(loopback);
    gboolean ok =
        soup_server_listen(server_, address, static_cast<SoupServerListenOptions>(0), &error);
    g_object_unref(address);
    if (!ok) {
        why = error ? error->message : "can't listen";
        if (error) g_error_free(error);
        return false;
    }
    GSList* uris = soup_server_get_uris(server_);
    if (uris) port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    // Cookies are not kept apart by port: the name carries it, so two hosts don't meet.
    cookieName_ = "vardle-" + std::to_string(port_);
    return port_ > 0;
}

bool ServeHost::openBrowser(std::string& why) {
    // The secret must not appear on a command line, which every user can read: the browser
    // gets a file that only this user can read and that sends it on.
    std::string base = g_get_user_runtime_dir();
    std::string folder = base + "/vardle-open-XXXXXX";
    std::vector<char> tmpl(folder.begin(), folder.end());
    tmpl.push_back('\0');
    if (!mkdtemp(tmpl.data())) {  // made 0700
        why = "can't make a folder for the browser's start page";
        return false;
    }
    redirectFolder_ = tmpl.data();
    std::string file = redirectFolder_ + "/open.html";
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = "can't write the browser's start page";
        return false;
    }
    std::string page =
        "<!doctype html><meta charset=\"utf-8\"><meta name=\"referrer\" "
        "content=\"no-referrer\"><meta http-equiv=\"refresh\" content=\"0;url=" +
        address() + "\"><title>vardle</title><a href=\"" + address() + "\">Open vardle</a>\n";
    bool written = ::write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size());
    ::close(fd);
    if (!written) {
        why = "can't write the browser's start page";
        return false;
    }
    std::vector<std::string> argv;
    const char* browser = g_getenv("BROWSER");
    if (browser && *browser) {
        // BROWSER may list several commands; the first is taken, split into words without a
        // shell, "%s" standing for the file when given.
        std::string first = browser;
        first = first.substr(0, first.find(':'));
        gchar** words = nullptr;
        if (g_shell_parse_argv(first.c_str(), nullptr, &words, nullptr)) {
            bool placed = false;
            for (gchar** w = words; *w; ++w) {
                std::string word = *w;
                if (word == "%s") {
                    word = file;
                    placed = true;
                }
                argv.push_back(word);
            }
            g_strfreev(words);
            if (!placed) argv.push_back(file);
        }
    }
    if (argv.empty()) argv = {"xdg-open", file};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                       nullptr, &error)) {
        why = std::string("can't start the browser: ") + (error ? error->message : "");
        if (error) g_error_free(error);
        return false;
    }
    return true;
}

void ServeHost::run() {
    loop_ = g_main_loop_new(nullptr, FALSE);
    // On the real machine the core starts the installer, which may post to the widget layer.
    std::unique_ptr<InstallerNotifications> installer;
    if (machine_.followsWallClock()) installer = std::make_unique<InstallerNotifications>(*this);
    if (!machine_.followsWallClock()) {
        // A described machine keeps its own clock; served, it follows the wall clock so that
        // its timers and completions (the process list) come as on a real machine.
        lastTick_ = g_get_monotonic_time();
        tick_ = g_timeout_add(
            100,
            [](gpointer self) -> gboolean {
                static_cast<ServeHost*>(self)->tickMachine();
                return G_SOURCE_CONTINUE;
            },
            this);
    }
    g_main_loop_run(loop_);
}

void ServeHost::tickMachine() {
    if (running_) return;  // never inside an operation
    gint64 now = g_get_monotonic_time();
    double seconds = static_cast<double>(now - lastTick_) / 1e6;
    lastTick_ = now;
    running_ = true;
    reloadMachineFile();
    machine_.advance(seconds);
    running_ = false;
    releaseClosedPages();
}

void ServeHost::reloadMachineFile() {
    if (machineFile_.empty()) return;
    int64_t stamp = fileStamp(machineFile_);
    if (stamp == machineFileStamp_) return;
    auto text = PosixFiles::readLimited(machineFile_, 64 << 20);
    if (!text) return;
    auto parsed = parseJson(*text);
    // A file caught half written is taken at its next change.
    if (auto* doc = std::get_if<Json>(&parsed); doc && doc->isObject()) {
        machineFileStamp_ = stamp;
        machine_.patch(*doc);
    }
}

// --- the checks -------------------------------------------------------------------------

void ServeHost::onRequestStarted(SoupServer*, SoupServerMessage* msg, gpointer self) {
    g_signal_connect(msg, "got-headers", G_CALLBACK(onGotHeaders), self);
}

void ServeHost::onGotHeaders(SoupServerMessage* msg, gpointer self) {
    auto* host = static_cast<ServeHost*>(self);
    std::string why;
    guint status = host->check(msg, why);
    if (status == 0) return;
    // Marked, so that no handler acts on it even if one is reached.
    g_object_set_data(G_OBJECT(msg), kRefused, GINT_TO_POINTER(1));
    answerText(msg, status, why + "\n");
    SoupMessageHeaders* h = soup_server_message_get_response_headers(msg);
    soup_message_headers_replace(h, "Connection", "close");
}

guint ServeHost::check(SoupServerMessage* msg, std::string& why) {
    SoupMessageHeaders* h = soup_server_message_get_request_headers(msg);
    const char* hostHeader = soup_message_headers_get_one(h, "Host");
    if (!hostHeader || !hostAllowed(hostHeader, port_)) {
        why = "wrong host";
        return SOUP_STATUS_FORBIDDEN;
    }
    GUri* uri = soup_server_message_get_uri(msg);
    std::string method = soup_server_message_get_method(msg);
    bool hasSecret = false;
    const char* cookies = soup_message_headers_get_one(h, "Cookie");
    if (cookies) {
        auto value = cookieValue(cookies, cookieName_);
        hasSecret = value && sameSecret(*value, secret_);
    }
    if (!hasSecret && method == "GET" && g_uri_get_query(uri)) {
        auto value = queryValue(g_uri_get_query(uri), "secret");
        if (value && sameSecret(*value, secret_)) {
            hasSecret = true;
            g_object_set_data(G_OBJECT(msg), kTrade, GINT_TO_POINTER(1));
        }
    }
    if (!hasSecret) {
        why = "no secret";
        return SOUP_STATUS_FORBIDDEN;
    }
    const char* origin = soup_message_headers_get_one(h, "Origin");
    std::string path = g_uri_get_path(uri);
    // The core's own paths (calls and the socket) must say where they come from.
    bool bridge = path.rfind("/_vardle/", 0) == 0 && path != "/_vardle/bridge.js";
    if ((origin && !originAllowed(origin, hostHeader)) || (bridge && !origin)) {
        why = "foreign origin";
        return SOUP_STATUS_FORBIDDEN;
    }
    SoupEncoding encoding = soup_message_headers_get_encoding(h);
    if (encoding == SOUP_ENCODING_CHUNKED || encoding == SOUP_ENCODING_EOF) {
        why = "a body needs its length";
        return SOUP_STATUS_LENGTH_REQUIRED;
    }
    if (encoding == SOUP_ENCODING_CONTENT_LENGTH &&
        soup_message_headers_get_content_length(h) > kMaxBody) {
        why = "body too large";
        return SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE;
    }
    return 0;
}

// --- files ------------------------------------------------------------------------------

void ServeHost::onFile(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                       gpointer self) {
    if (g_object_get_data(G_OBJECT(msg), kRefused)) return;
    static_cast<ServeHost*>(self)->serveFile(msg, path);
}

// Files of the home the page names by the core's paths, which a page served over HTTP can't
// load as "file://" addresses: the wallpaper picture, and the cache folder's icons. nullopt
// for any other path; an empty path for one of these that isn't there.
std::optional<std::string> ServeHost::desktopFile(const std::string& path) {
    Files& files = *machine_.platform().files;
    std::string home = files.homeDirectory();
    if (path == kWallpaperPath) {
        auto file = resolveInFolder(joinPath(home, "Library/Widgets"), "/wallpaper_vardle2.png");
        return file ? file : std::optional<std::string>("");
    }
    if (path.rfind(kCachePrefix, 0) == 0)
        return resolveInFolder(joinPath(home, "Library/Caches/vardle2"),
                               path.substr(std::string_view(kCachePrefix).size() - 1))
            .value_or("");
    return std::nullopt;
}

void ServeHost::serveFile(SoupServerMessage* msg, const char* path) {
    std::string method = soup_server_message_get_method(msg);
    if (method != "GET" && method != "HEAD") {
        answerText(msg, SOUP_STATUS_METHOD_NOT_ALLOWED, "method not allowed\n");
        return;
    }
    if (g_object_get_data(G_OBJECT(msg), kTrade)) {
        // The secret becomes a cookie the page's script can't read and no other site sends;
        // the redirect takes it out of the address bar and the history.
        std::string cookie = cookieName_ + "=" + secret_ + "; Path=/; HttpOnly; SameSite=Strict";
        soup_message_headers_append(soup_server_message_get_response_headers(msg), "Set-Cookie",
                                    cookie.c_str());
        soup_server_message_set_redirect(msg, SOUP_STATUS_SEE_OTHER, path);
        setSafeHeaders(msg);
        if (!redirectFolder_.empty()) {
            // The browser has read its start page: nothing needs the secret on disk now.
            PosixFiles("").removeTree(redirectFolder_);
            redirectFolder_.clear();
        }
        return;
    }
    auto file = desktopFile(path);
    if (!file) file = resolveInFolder(root_, path);
    if (!file) {
        answerText(msg, SOUP_STATUS_NOT_FOUND, "not found\n");
        return;
    }
    auto content = PosixFiles::readLimited(*file, kMaxFile);
    if (!content) {
        answerText(msg, SOUP_STATUS_NOT_FOUND, "not found\n");
        return;
    }
    const char* type = contentTypeOf(*file);
    if (std::string(type) == "image/tiff") {
        // A browser shows no TIFF: the core's cached icons go out as PNG.
        Images* images = machine_.platform().images;
        auto png = images ? images->pngFromBytes(*content) : std::nullopt;
        if (!png) {
            answerText(msg, SOUP_STATUS_NOT_FOUND, "not found\n");
            return;
        }
        *content = std::move(*png);
        type = "image/png";
    }
    if (std::string(type).rfind("text/html", 0) == 0) *content = injectBridge(std::move(*content));
    soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
    soup_server_message_set_response(msg, type, SOUP_MEMORY_COPY, content->data(), content->size());
    setSafeHeaders(msg);
}

// --- the bridge -------------------------------------------------------------------------

void ServeHost::onBridge(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                         gpointer self) {
    if (g_object_get_data(G_OBJECT(msg), kRefused)) return;
    static_cast<ServeHost*>(self)->bridgeRequest(msg, path);
}

void ServeHost::bridgeRequest(SoupServerMessage* msg, const std::string& path) {
    std::string method = soup_server_message_get_method(msg);
    if (path == "/_vardle/bridge.js") {
        if (method != "GET" && method != "HEAD") {
            answerText(msg, SOUP_STATUS_METHOD_NOT_ALLOWED, "method not allowed\n");
            return;
        }
        soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
        soup_server_message_set_response(msg, "text/javascript; charset=utf-8", SOUP_MEMORY_STATIC,
                                         kBridgeJs, sizeof kBridgeJs - 1);
        setSafeHeaders(msg);
        return;
    }
    if (method != "POST") {
        answerText(msg, SOUP_STATUS_METHOD_NOT_ALLOWED, "method not allowed\n");
        return;
    }
    SoupMessageBody* body = soup_server_message_get_request_body(msg);
    GBytes* bytes = soup_message_body_flatten(body);
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    auto parsed = parseJson(std::string_view(data ? data : "", size));
    g_bytes_unref(bytes);
    if (std::holds_alternative<JsonError>(parsed) || !std::get<Json>(parsed).isObject()) {
        answerJson(msg, SOUP_STATUS_BAD_REQUEST, errorJson("malformed request"));
        return;
    }
    Json request = std::get<Json>(std::move(parsed));
    if (path == "/_vardle/open") return openPage(msg);
    if (path == "/_vardle/answer") return takeAnswer(msg, request);
    if (path == "/_vardle/call") {
        if (!request["page"].isString() || !request["name"].isString() ||
            !request["object"].isString() ||
            (!request["args"].isArray() && !request["args"].isNull())) {
            answerJson(msg, SOUP_STATUS_BAD_REQUEST, errorJson("malformed call"));
            return;
        }
        // Calls run one at a time, in the order they came, never inside another call's wait.
        soup_server_message_pause(msg);
        jobs_.push_back(Job{request["page"].asString(),
                            static_cast<SoupServerMessage*>(g_object_ref(msg)),
                            std::move(request)});
        schedulePump();
        return;
    }
    if (path == "/_vardle/machine") {
        // A merge patch into the described machine, in turn with the calls so that no
        // operation sees its machine change under it.
        if (!request["patch"].isObject()) {
            answerJson(msg, SOUP_STATUS_BAD_REQUEST, errorJson("malformed patch"));
            return;
        }
        soup_server_message_pause(msg);
        jobs_.push_back(
            Job{"", static_cast<SoupServerMessage*>(g_object_ref(msg)), std::move(request)});
        schedulePump();
        return;
    }
    answerJson(msg, SOUP_STATUS_NOT_FOUND, errorJson("no such request"));
}

void ServeHost::openPage(SoupServerMessage* msg) {
    if (running_) {
        // A page loading while another page's operation waits: it must not make its core
        // inside that operation. Answered once the operation is done.
        soup_server_message_pause(msg);
        jobs_.push_back(Job{"", static_cast<SoupServerMessage*>(g_object_ref(msg)), Json()});
        schedulePump();
        return;
    }
    std::string id = makeSecret().substr(0, 24);
    auto page = std::make_unique<BrowserPage>(*this, id);
    BrowserPage& p = *page;
    pages_[id] = std::move(page);
    running_ = true;
    p.core = api_.initWithWebView(&machine_.platform(), &p);
    if (p.core) api_.windowScriptObjectAvailable(p.core, &p);
    running_ = false;
    if (!p.core) {
        pages_.erase(id);
        answerJson(msg, SOUP_STATUS_SERVICE_UNAVAILABLE, errorJson("the plug-in can't be used"));
        return;
    }
    events_.event("core-created", Json::Object{{"page", id}});
    answerJson(msg, SOUP_STATUS_OK,
               Json(Json::Object{{"page", id}, {"globals", p.globalsForPage()}}));
    connectTimers_[id] = g_timeout_add_seconds_full(
        G_PRIORITY_DEFAULT, kConnectTimeoutS,
        [](gpointer data) {
            auto* args = static_cast<std::pair<ServeHost*, std::string>*>(data);
            ServeHost* host = args->first;
            host->connectTimers_.erase(args->second);
            auto it = host->pages_.find(args->second);
            if (it != host->pages_.end() && !it->second->everConnected())
                host->closePage(*it->second);
            return G_SOURCE_REMOVE;
        },
        new std::pair<ServeHost*, std::string>(this, id),
        [](gpointer data) { delete static_cast<std::pair<ServeHost*, std::string>*>(data); });
}

void ServeHost::schedulePump() {
    if (pumpScheduled_) return;
    pumpScheduled_ = true;
    g_idle_add(
        [](gpointer self) {
            auto* host = static_cast<ServeHost*>(self);
            host->pumpScheduled_ = false;
            host->pump();
            return G_SOURCE_REMOVE;
        },
        this);
}

void ServeHost::pump() {
    while (!running_ && !jobs_.empty()) {
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        if (job.page.empty() && job.request.isObject()) {
            reply(job.msg, Json(Json::Object{{"ok", machine_.patch(job.request["patch"])}}));
        } else if (job.page.empty()) {
            openPage(job.msg);
            soup_server_message_unpause(job.msg);
            g_object_unref(job.msg);
        } else {
            runCall(job);
        }
        releaseClosedPages();
    }
}

void ServeHost::runCall(Job& job) {
    auto it = pages_.find(job.page);
    if (it == pages_.end() || it->second->closed) {
        reply(job.msg, errorJson("the page is closed"));
        return;
    }
    BrowserPage& page = *it->second;
    ScriptObject* target = page.global(job.request["object"].asString());
    std::string name = job.request["name"].asString();
    ScriptValue::Array args;
    for (auto& a : job.request["args"].asArray()) args.push_back(ScriptValue::fromJson(a));
    bool known = false;
    page.pending = job.msg;
    running_ = true;
    ScriptValue result = callAsPage(target, name, args, known);
    running_ = false;
    Json answer = !known                 ? errorJson("unknown operation " + name)
                  : result.isUndefined() ? Json(Json::Object{})
                                         : Json(Json::Object{{"result", result.toJson()}});
    // The result goes out on whichever of the page's requests is waiting now: the call
    // itself, or the request that carried the last evaluation's result.
    if (page.pending) {
        reply(page.pending, answer);
        page.pending = nullptr;
    }
}

void ServeHost::reply(SoupServerMessage* msg, const Json& body) {
    answerJson(msg, SOUP_STATUS_OK, body);
    soup_server_message_unpause(msg);
    g_object_unref(msg);
}

std::optional<std::string> ServeHost::evaluateIn(BrowserPage& page, const std::string& text) {
    if (page.closed) return std::nullopt;
    uint64_t seq = ++nextSeq_;
    Json message(Json::Object{{"evaluate", text}, {"seq", static_cast<int64_t>(seq)}});
    if (page.pending) {
        // The page is blocked in its call: the text goes back as that call's answer and the
        // page sends the result in a new request.
        reply(page.pending, message);
        page.pending = nullptr;
    } else {
        page.send(message);
    }
    page.waitingSeq = seq;
    page.answered = false;
    page.answer.reset();
    bool timedOut = false;
    guint timer = g_timeout_add(
        kEvaluateTimeoutMs,
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &timedOut);
    // The operation waits here, on its own stack, so that it goes on from this point and is
    // never run again; other calls are parked meanwhile (running_ is set).
    // An evaluation made outside a call (a timer's, a completion's) holds off calls the same way.
    bool wasRunning = running_;
    running_ = true;
    while (!page.answered && !timedOut && !page.closed) g_main_context_iteration(nullptr, TRUE);
    running_ = wasRunning;
    if (!wasRunning) schedulePump();
    if (!timedOut) g_source_remove(timer);
    page.waitingSeq = 0;
    if (!page.answered) {
        events_.event("evaluate-timeout", Json::Object{{"page", page.id()}});
        return std::nullopt;
    }
    return page.answer;
}

void ServeHost::takeAnswer(SoupServerMessage* msg, const Json& request) {
    BrowserPage* page = findPage(request);
    if (!page || page->waitingSeq == 0 || !request["seq"].isInteger() ||
        static_cast<uint64_t>(request["seq"].asInt()) != page->waitingSeq || page->pending) {
        answerJson(msg, SOUP_STATUS_CONFLICT, errorJson("no evaluation is waiting"));
        return;
    }
    soup_server_message_pause(msg);
    page->pending = static_cast<SoupServerMessage*>(g_object_ref(msg));
    const Json& result = request["result"];
    if (result.isString()) page->answer = result.asString();
    page->answered = true;
}

BrowserPage* ServeHost::findPage(const Json& request) {
    auto it = pages_.find(request["page"].asString());
    return it == pages_.end() || it->second->closed ? nullptr : it->second.get();
}

// --- the socket -------------------------------------------------------------------------

void ServeHost::onSocket(SoupServer*, SoupServerMessage* msg, const char*,
                         SoupWebsocketConnection* connection, gpointer self) {
    auto* host = static_cast<ServeHost*>(self);
    if (g_object_get_data(G_OBJECT(msg), kRefused)) {
        soup_websocket_connection_close(connection, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION, nullptr);
        return;
    }
    const char* query = g_uri_get_query(soup_server_message_get_uri(msg));
    auto id = query ? queryValue(query, "page") : std::nullopt;
    auto it = id ? host->pages_.find(*id) : host->pages_.end();
    if (it == host->pages_.end() || it->second->closed || it->second->everConnected()) {
        // One socket a page: its closing is what ends the page.
        soup_websocket_connection_close(connection, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION, nullptr);
        return;
    }
    BrowserPage& page = *it->second;
    soup_websocket_connection_set_max_incoming_payload_size(connection, kMaxBody);
    g_object_set_data(G_OBJECT(connection), "vardle-host", host);
    g_signal_connect(connection, "message", G_CALLBACK(onSocketMessage), &page);
    g_signal_connect(connection, "closed", G_CALLBACK(onSocketClosed), &page);
    page.attachSocket(connection);
}

void ServeHost::onSocketMessage(SoupWebsocketConnection*, gint type, GBytes* message,
                                gpointer data) {
    auto* page = static_cast<BrowserPage*>(data);
    if (type != SOUP_WEBSOCKET_DATA_TEXT) return;
    gsize size = 0;
    const char* text = static_cast<const char*>(g_bytes_get_data(message, &size));
    auto parsed = parseJson(std::string_view(text ? text : "", size));
    if (!std::holds_alternative<Json>(parsed)) return;
    const Json& m = std::get<Json>(parsed);
    // The answer to an evaluation made outside a call.
    if (m["answer"].isInteger() && page->waitingSeq != 0 &&
        static_cast<uint64_t>(m["answer"].asInt()) == page->waitingSeq) {
        if (m["result"].isString()) page->answer = m["result"].asString();
        page->answered = true;
    }
}

void ServeHost::onSocketClosed(SoupWebsocketConnection* connection, gpointer data) {
    auto* host = static_cast<ServeHost*>(g_object_get_data(G_OBJECT(connection), "vardle-host"));
    host->closePage(*static_cast<BrowserPage*>(data));
}

void ServeHost::closePage(BrowserPage& page) {
    page.closed = true;
    // The core goes when nothing of it runs; if an operation is running it goes after.
    if (!running_) releaseClosedPages();
}

void ServeHost::releaseClosedPages() {
    std::vector<std::string> ids;
    for (auto& [id, page] : pages_)
        if (page->closed) ids.push_back(id);
    for (auto& id : ids) releasePage(id);
}

void ServeHost::releasePage(const std::string& id) {
    auto it = pages_.find(id);
    if (it == pages_.end()) return;
    BrowserPage& page = *it->second;
    if (page.pending) {
        reply(page.pending, errorJson("the page is closed"));
        page.pending = nullptr;
    }
    if (page.core) {
        running_ = true;
        api_.release(page.core);
        running_ = false;
        page.core = nullptr;
    }
    events_.event("core-released", Json::Object{{"page", id}});
    pages_.erase(it);
    auto timer = connectTimers_.find(id);
    if (timer != connectTimers_.end()) {
        guint source = timer->second;
        connectTimers_.erase(timer);
        g_source_remove(source);
    }
}

void ServeHost::postNotification(const std::string& name) {
    events_.event("notification", Json::Object{{"name", name}});
    for (auto& [id, page] : pages_) page->send(Json(Json::Object{{"notification", name}}));
}

int runServe(const PluginApi& api, Machine& machine, EventSink& events,
             const HostOptions& options) {
    std::string root = options.widgetFolder;
    if (root.empty()) root = joinPath(options.home, "Library/Widgets/vardle2.wdgt");
    if (!g_file_test(root.c_str(), G_FILE_TEST_IS_DIR)) {
        std::cerr << "vardle-host: no widget folder at " << root << " (script/run installs it)\n";
        return 2;
    }
    ServeHost host(api, machine, events, root);
    if (!options.machineFile.empty()) host.followMachineFile(options.machineFile);
    std::string why;
    if (!host.listen(options.port, why)) {
        std::cerr << "vardle-host: can't serve: " << why << "\n";
        return 1;
    }
    std::cout << host.address() << "\n" << std::flush;
    if (options.openBrowser && !host.openBrowser(why))
        std::cerr << "vardle-host: " << why << "; open the address above yourself\n";
    auto stop = [](gpointer h) -> gboolean {
        static_cast<ServeHost*>(h)->quit();
        return G_SOURCE_CONTINUE;
    };
    guint interrupt = g_unix_signal_add(SIGINT, stop, &host);
    guint terminate = g_unix_signal_add(SIGTERM, stop, &host);
    host.run();
    g_source_remove(interrupt);
    g_source_remove(terminate);
    return 0;
}

}  // namespace vardle
