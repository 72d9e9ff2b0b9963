// The page bridge: one core object per open page, the page's calls into it, the core's
// evaluations and calls into the page, the page's socket and the page's life. It knows
// nothing of how the requests travel: the HTTP side of serve hands them in, as a window's web
// view could.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "host/bridge_requests.h"
#include "host/browser_page.h"
#include "host/machine_driver.h"
#include "host/plugin_loader.h"
#include "host/widget_settings.h"
#include "platform/events.h"
#include "platform/platform.h"

namespace vardle {

class PageBridge : public PageHost, public WidgetLayer {
  public:
    PageBridge(const PluginApi& api, Machine& machine, EventSink& events);
    ~PageBridge() override;
    PageBridge(const PageBridge&) = delete;
    PageBridge& operator=(const PageBridge&) = delete;

    // A page bridge's request by name (bridge_requests.h has the kinds); reply is answered
    // now or once the operation is done.
    void request(const std::string& name, const Json& body, BridgeReplyPtr reply);

    // Whether the page may attach its socket now (its one socket, not yet attached).
    bool socketWanted(const std::string& pageId) const;
    // Takes a reference; the socket's closing ends the page.
    void attachSocket(const std::string& pageId, SoupWebsocketConnection* socket);

    // What moves a described machine between operations: its clock and its file.
    MachineDriver& machineDriver() { return driver_; }

    // Told once, when the first page has made its core.
    std::function<void()> onFirstOpen;
    // Told every widget-layer notification after the pages have heard it (the window comes
    // forward or goes back).
    std::function<void(const std::string&)> onNotification;
    // Given to every page with its core (the host's own paths, say).
    Json::Object pageValues;
    // Where the page's settings are kept.
    std::string settingsFile = widgetSettingsFile();

    size_t pageCount() const { return pages_.size(); }

    // PageHost
    std::optional<std::string> evaluateIn(BrowserPage& page, const std::string& text) override;
    // WidgetLayer: process-wide, so every open page hears it. Every core is handed the bridge
    // as its widget layer.
    void postNotification(const std::string& name) override;

    // How deep calls into the core may nest inside the core's own evaluations (a page that
    // calls the core from the text the core evaluates, which evaluates again...); a call past
    // it is refused, as a web view's own stack limit throws.
    static constexpr int kMaxNesting = 100;

  private:
    // A request that waits its turn: no operation may start inside another.
    struct Job {
        std::variant<bridge::Open, bridge::Call, bridge::Patch, bridge::Advance> what;
        BridgeReplyPtr reply;
    };

    static void onSocketMessage(SoupWebsocketConnection*, int type, GBytes* message, void* page);
    static void onSocketClosed(SoupWebsocketConnection*, void* page);

    void openPage(BridgeReplyPtr reply);
    void takeAnswer(const bridge::Answer& answer, BridgeReplyPtr reply);
    void enqueue(Job job);
    // Runs the job now unless an operation is running; then it waits its turn.
    void enqueueOrRun(Job job);
    void schedulePump();
    void pump();
    void run(Job& job);
    void runCall(const bridge::Call& call, BridgeReplyPtr reply);
    // Runs step unless an operation is running, as one itself.
    void inTurn(const std::function<void()>& step);
    void closePage(BrowserPage& page);
    void releaseClosedPages();
    void releasePage(const std::string& id);
    BrowserPage* findPage(const std::string& id);

    const PluginApi& api_;
    Machine& machine_;
    EventSink& events_;
    std::map<std::string, std::unique_ptr<BrowserPage>> pages_;
    std::map<std::string, unsigned> connectTimers_;
    std::deque<Job> jobs_;
    bool pumpScheduled_ = false;
    unsigned pumpSource_ = 0;
    // An operation is running (possibly waiting for the page): nothing else may start, except
    // what the waiting page itself asks for from inside the evaluation.
    bool running_ = false;
    bool opened_ = false;
    uint64_t nextSeq_ = 0;
    // Evaluations under way, one inside another.
    int nesting_ = 0;
    MachineDriver driver_;
};

}  // namespace vardle
