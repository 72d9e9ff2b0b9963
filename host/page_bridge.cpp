#include "host/page_bridge.h"

#include <libsoup/soup.h>

#include <tuple>

#include "host/request_guard.h"

namespace vardle {

namespace {

// A call's arguments or an evaluation's result; a page never needs more.
constexpr gsize kMaxSocketMessage = 1 << 20;
// How long an operation waits for the page to answer an evaluation before it goes on with
// no text.
constexpr guint kEvaluateTimeoutMs = 10000;
// A page that made its core but never connected its socket is given up after this long:
// nothing would tell us that it went away.
constexpr guint kConnectTimeoutS = 60;

Json errorJson(const std::string& why) {
    return Json(Json::Object{{"error", why}});
}

void replyOk(const BridgeReplyPtr& reply, const Json& body) {
    reply->answer(200, body);
}

template <class... F>
struct Visitor : F... {
    using F::operator()...;
};
// Spelled out for the compilers (clang before 17) that don't deduce an aggregate's arguments.
template <class... F>
Visitor(F...) -> Visitor<F...>;

}  // namespace

PageBridge::PageBridge(const PluginApi& api, Machine& machine, EventSink& events)
    : api_(api),
      machine_(machine),
      events_(events),
      driver_(machine, [this](const std::function<void()>& step) { inTurn(step); }) {}

PageBridge::~PageBridge() {
    if (pumpSource_) g_source_remove(pumpSource_);
    for (auto& job : jobs_) job.reply->answer(503, errorJson("the host is stopping"));
    jobs_.clear();
    std::vector<std::string> ids;
    for (auto& [id, page] : pages_) ids.push_back(id);
    for (auto& id : ids) releasePage(id);
}

void PageBridge::inTurn(const std::function<void()>& step) {
    if (running_) return;  // never inside an operation
    running_ = true;
    step();
    running_ = false;
    releaseClosedPages();
}

void PageBridge::request(const std::string& name, const Json& body, BridgeReplyPtr reply) {
    auto read = readBridgeRequest(name, body);
    if (auto* refused = std::get_if<bridge::Refusal>(&read)) {
        reply->answer(refused->status, errorJson(refused->why));
        return;
    }
    std::visit(
        Visitor{
            [&](bridge::Open& open) {
                enqueueOrRun(Job{open, std::move(reply)});
            },
            [&](bridge::Answer& answer) { takeAnswer(answer, std::move(reply)); },
            [&](bridge::Call& call) {
                BrowserPage* page = findPage(call.page);
                if (page && page->waitingSeq != 0 && !page->pending) {
                    // The page calls from inside the evaluation the core waits for (a setter
                    // the evaluated text runs, say): the page is blocked in that evaluation,
                    // so the call runs at once, within the waiting operation, as a web view
                    // runs it, unless that nests deeper than a web view's stack would go.
                    if (nesting_ >= kMaxNesting) {
                        replyOk(reply, errorJson("calls nested deeper than " +
                                                 std::to_string(kMaxNesting)));
                        return;
                    }
                    runCall(call, std::move(reply));
                    return;
                }
                // Otherwise calls run one at a time, in the order they came, never inside
                // another operation's wait: at once when none runs or waits its turn.
                enqueueOrRun(Job{std::move(call), std::move(reply)});
            },
            [&](bridge::Patch& patch) {
                // In turn with the calls, so that no operation sees its machine change under
                // it.
                enqueue(Job{std::move(patch), std::move(reply)});
            },
            [&](bridge::Advance& advance) {
                if (machine_.followsWallClock()) {
                    reply->answer(400, errorJson("the real machine's clock can't be moved"));
                    return;
                }
                enqueue(Job{advance, std::move(reply)});
            },
            [&](bridge::Settings& settings) {
                // The page's own file: no core is involved, so it needs no turn.
                replyOk(reply,
                        settings.save
                            ? saveWidgetSettings(settingsFile, *settings.save)
                            : Json(Json::Object{{"settings", loadWidgetSettings(settingsFile)}}));
            },
        },
        std::get<BridgeRequest>(read));
}

void PageBridge::enqueue(Job job) {
    jobs_.push_back(std::move(job));
    schedulePump();
}

void PageBridge::enqueueOrRun(Job job) {
    if (running_ || !jobs_.empty()) {
        // A page loading (or calling) while another page's operation waits: it must not make
        // its core (or run) inside that operation, nor before what came first. Answered
        // once the operation is done.
        enqueue(std::move(job));
        return;
    }
    run(job);
    releaseClosedPages();
}

void PageBridge::openPage(BridgeReplyPtr reply) {
    std::string id = makeSecret().substr(0, 24);
    auto page = std::make_unique<BrowserPage>(*this, id);
    BrowserPage& p = *page;
    pages_[id] = std::move(page);
    running_ = true;
    p.core = std::make_unique<CoreInstance>(api_, machine_.platform(), *this);
    bool made = p.core->open(p, p);
    running_ = false;
    if (!made) {
        pages_.erase(id);
        reply->answer(503, errorJson("the plug-in can't be used"));
        return;
    }
    events_.event("core-created", Json::Object{{"page", id}});
    Json::Object opened = pageValues;
    opened.emplace_back("page", id);
    opened.emplace_back("globals", p.globalsForPage());
    replyOk(reply, Json(std::move(opened)));
    if (!opened_) {
        opened_ = true;
        if (onFirstOpen) onFirstOpen();
    }
    connectTimers_[id] = g_timeout_add_seconds_full(
        G_PRIORITY_DEFAULT, kConnectTimeoutS,
        [](gpointer data) {
            auto* args = static_cast<std::pair<PageBridge*, std::string>*>(data);
            PageBridge* bridge = args->first;
            bridge->connectTimers_.erase(args->second);
            auto it = bridge->pages_.find(args->second);
            if (it != bridge->pages_.end() && !it->second->everConnected())
                bridge->closePage(*it->second);
            return G_SOURCE_REMOVE;
        },
        new std::pair<PageBridge*, std::string>(this, id),
        [](gpointer data) { delete static_cast<std::pair<PageBridge*, std::string>*>(data); });
}

void PageBridge::schedulePump() {
    if (pumpScheduled_) return;
    pumpScheduled_ = true;
    pumpSource_ = g_idle_add(
        [](gpointer self) {
            auto* bridge = static_cast<PageBridge*>(self);
            bridge->pumpScheduled_ = false;
            bridge->pumpSource_ = 0;
            bridge->pump();
            return G_SOURCE_REMOVE;
        },
        this);
}

void PageBridge::pump() {
    while (!running_ && !jobs_.empty()) {
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        run(job);
        releaseClosedPages();
    }
}

void PageBridge::run(Job& job) {
    std::visit(Visitor{
                   [&](bridge::Open&) { openPage(std::move(job.reply)); },
                   [&](bridge::Call& call) { runCall(call, std::move(job.reply)); },
                   [&](bridge::Patch& patch) {
                       replyOk(job.reply, Json(Json::Object{{"ok", machine_.patch(patch.patch)}}));
                   },
                   [&](bridge::Advance& advance) {
                       running_ = true;
                       driver_.advance(advance.seconds);
                       running_ = false;
                       replyOk(job.reply, Json(Json::Object{{"ok", true}}));
                   },
               },
               job.what);
}

void PageBridge::runCall(const bridge::Call& call, BridgeReplyPtr reply) {
    auto it = pages_.find(call.page);
    if (it == pages_.end() || it->second->closed) {
        replyOk(reply, errorJson("the page is closed"));
        return;
    }
    BrowserPage& page = *it->second;
    ScriptObject* target = page.global(call.object);
    bool known = false;
    page.pending = std::move(reply);
    bool wasRunning = running_;
    running_ = true;
    ScriptValue result = callAsPage(target, call.name, call.args, known);
    running_ = wasRunning;
    Json answer = !known                 ? errorJson("unknown operation " + call.name)
                  : result.isUndefined() ? Json(Json::Object{})
                                         : Json(Json::Object{{"result", result.toJson()}});
    // The result goes out on whichever of the page's requests is waiting now: the call
    // itself, or the request that carried the last evaluation's result.
    if (page.pending) {
        replyOk(page.pending, answer);
        page.pending = nullptr;
    }
}

std::optional<std::string> PageBridge::evaluateIn(BrowserPage& page, const std::string& text) {
    if (page.closed) return std::nullopt;
    uint64_t seq = ++nextSeq_;
    Json message(Json::Object{{"evaluate", text}, {"seq", static_cast<int64_t>(seq)}});
    if (page.pending) {
        // The page is blocked in its call: the text goes back as that call's answer and the
        // page sends the result in a new request.
        replyOk(page.pending, message);
        page.pending = nullptr;
    } else {
        page.send(message);
    }
    // An evaluation may be made inside a call the page made from inside an evaluation: the
    // outer one's state comes back when this one is done.
    auto outer = std::make_tuple(page.waitingSeq, page.answered, page.answer);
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
    ++nesting_;
    while (!page.answered && !timedOut && !page.closed) g_main_context_iteration(nullptr, TRUE);
    --nesting_;
    running_ = wasRunning;
    if (!wasRunning) schedulePump();
    if (!timedOut) g_source_remove(timer);
    std::optional<std::string> result = page.answered ? page.answer : std::nullopt;
    bool answered = page.answered;
    std::tie(page.waitingSeq, page.answered, page.answer) = outer;
    if (!answered) {
        events_.event("evaluate-timeout", Json::Object{{"page", page.id()}});
        return std::nullopt;
    }
    return result;
}

void PageBridge::takeAnswer(const bridge::Answer& answer, BridgeReplyPtr reply) {
    BrowserPage* page = findPage(answer.page);
    if (!page || page->waitingSeq == 0 || static_cast<uint64_t>(answer.seq) != page->waitingSeq ||
        page->pending || page->answered) {
        reply->answer(409, errorJson("no evaluation is waiting"));
        return;
    }
    page->pending = std::move(reply);
    if (answer.result) page->answer = answer.result;
    page->answered = true;
}

BrowserPage* PageBridge::findPage(const std::string& id) {
    auto it = pages_.find(id);
    return it == pages_.end() || it->second->closed ? nullptr : it->second.get();
}

// --- the socket -------------------------------------------------------------------------

bool PageBridge::socketWanted(const std::string& pageId) const {
    auto it = pages_.find(pageId);
    // One socket a page: its closing is what ends the page.
    return it != pages_.end() && !it->second->closed && !it->second->everConnected();
}

void PageBridge::attachSocket(const std::string& pageId, SoupWebsocketConnection* connection) {
    if (!socketWanted(pageId)) {
        soup_websocket_connection_close(connection, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION, nullptr);
        return;
    }
    BrowserPage& page = *pages_[pageId];
    soup_websocket_connection_set_max_incoming_payload_size(connection, kMaxSocketMessage);
    g_object_set_data(G_OBJECT(connection), "vardle-bridge", this);
    g_signal_connect(connection, "message", G_CALLBACK(onSocketMessage), &page);
    g_signal_connect(connection, "closed", G_CALLBACK(onSocketClosed), &page);
    page.attachSocket(connection);
}

void PageBridge::onSocketMessage(SoupWebsocketConnection*, int type, GBytes* message, void* data) {
    auto* page = static_cast<BrowserPage*>(data);
    if (type != SOUP_WEBSOCKET_DATA_TEXT) return;
    gsize size = 0;
    const char* text = static_cast<const char*>(g_bytes_get_data(message, &size));
    auto parsed = parseJson(std::string_view(text ? text : "", size));
    if (!std::holds_alternative<Json>(parsed)) return;
    const Json& m = std::get<Json>(parsed);
    // The answer to an evaluation made outside a call.
    if (m["answer"].isInteger() && page->waitingSeq != 0 && !page->answered &&
        static_cast<uint64_t>(m["answer"].asInt()) == page->waitingSeq) {
        if (m["result"].isString()) page->answer = m["result"].asString();
        page->answered = true;
    }
}

void PageBridge::onSocketClosed(SoupWebsocketConnection* connection, void* data) {
    auto* bridge =
        static_cast<PageBridge*>(g_object_get_data(G_OBJECT(connection), "vardle-bridge"));
    bridge->closePage(*static_cast<BrowserPage*>(data));
}

// --- page life --------------------------------------------------------------------------

void PageBridge::closePage(BrowserPage& page) {
    page.closed = true;
    // The core goes when nothing of it runs; if an operation is running it goes after.
    if (!running_) releaseClosedPages();
}

void PageBridge::releaseClosedPages() {
    std::vector<std::string> ids;
    for (auto& [id, page] : pages_)
        if (page->closed) ids.push_back(id);
    for (auto& id : ids) releasePage(id);
}

void PageBridge::releasePage(const std::string& id) {
    auto it = pages_.find(id);
    if (it == pages_.end()) return;
    BrowserPage& page = *it->second;
    if (page.pending) {
        replyOk(page.pending, errorJson("the page is closed"));
        page.pending = nullptr;
    }
    if (page.core) {
        running_ = true;
        page.core->release();
        running_ = false;
        page.core.reset();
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

void PageBridge::postNotification(const std::string& name) {
    events_.event("notification", Json::Object{{"name", name}});
    for (auto& [id, page] : pages_) page->send(Json(Json::Object{{"notification", name}}));
    if (onNotification) onNotification(name);
}

}  // namespace vardle
