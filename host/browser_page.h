// One open page in the browser: the widget instance the core is made for. The page's script
// reaches the core through its bridge's requests (synchronous calls) and the core reaches the
// page over the page's WebSocket; the page bridge (page_bridge.h) carries both.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core_instance.h"
#include "platform/json.h"
#include "platform/script_host.h"

typedef struct _SoupWebsocketConnection SoupWebsocketConnection;
typedef struct _GBytes GBytes;

namespace vardle {

// The answer owed to one of the page's requests, however it travels.
class BridgeReply {
  public:
    virtual ~BridgeReply() = default;
    virtual void answer(int status, const Json& body) = 0;
};
using BridgeReplyPtr = std::shared_ptr<BridgeReply>;

class BrowserPage;

// What a page needs from the server it lives on.
class PageHost {
  public:
    virtual ~PageHost() = default;
    // Runs the text in the page and waits for its result (bounded by a time-out).
    virtual std::optional<std::string> evaluateIn(BrowserPage& page, const std::string& text) = 0;
};

class BrowserPage : public WebView, public WindowScriptObject {
  public:
    BrowserPage(PageHost& host, std::string id) : host_(host), id_(std::move(id)) {}
    ~BrowserPage() override;

    std::optional<std::string> evaluate(const std::string& script) override {
        return host_.evaluateIn(*this, script);
    }
    // Goes over the page's socket; the page runs it after any call it is blocked in.
    void callFunction(const std::string& name, const ScriptValue::Array& args) override;
    void setValue(const std::string& key, ScriptObject* object) override { globals_[key] = object; }

    const std::string& id() const { return id_; }
    ScriptObject* global(const std::string& key) const;
    // The published objects with their script names, as the page's bridge builds them.
    Json globalsForPage() const;

    // Sends a message to the page's bridge, or keeps it until the socket connects.
    void send(const Json& message);
    void attachSocket(SoupWebsocketConnection* socket);  // takes a reference
    bool everConnected() const { return everConnected_; }
    void detachSocket();

    // The core made for this page by initWithWebView, released when the page goes away.
    std::unique_ptr<CoreInstance> core;
    // The page's request that is waiting for an answer: the call, or its latest evaluation
    // result.
    BridgeReplyPtr pending;
    // Set when the page went away; the core is released once no operation runs.
    bool closed = false;
    // The evaluation waiting for the page's answer (0: none) and that answer.
    uint64_t waitingSeq = 0;
    bool answered = false;
    std::optional<std::string> answer;

  private:
    PageHost& host_;
    std::string id_;
    std::map<std::string, ScriptObject*> globals_;
    SoupWebsocketConnection* socket_ = nullptr;
    bool everConnected_ = false;
    std::vector<std::string> outbox_;
};

}  // namespace vardle
