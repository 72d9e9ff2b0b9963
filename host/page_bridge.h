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

#include "host/browser_page.h"
#include "host/plugin_loader.h"
#include "platform/events.h"
#include "platform/platform.h"

namespace vardle {

class PageBridge : public PageHost, public WidgetLayer {
  public:
    PageBridge(const PluginApi& api, Machine& machine, EventSink& events);
    ~PageBridge() override;
    PageBridge(const PageBridge&) = delete;
    PageBridge& operator=(const PageBridge&) = delete;

    // The page bridge's requests: "open" (make the page's core), "call" (an operation),
    // "answer" (an evaluation's result), "machine" (a merge patch into a described machine). reply
    // is answered now or once the operation is done.
    void request(const std::string& name, const Json& body, BridgeReplyPtr reply);

    // Whether the page may attach its socket now (its one socket, not yet attached).
    bool socketWanted(const std::string& pageId) const;
    // Takes a reference; the socket's closing ends the page.
    void attachSocket(const std::string& pageId, SoupWebsocketConnection* socket);

    // A machine with its own clock follows the wall clock from now on, advanced between
    // operations, so that its timers and completions come as on a real machine.
    void followWallClock();

    // A described machine's file, merged in again (as a merge patch) whenever it changes, so
    // that a served page can be shown a changing machine.
    void followMachineFile(std::string path);

    // Told once, when the first page has made its core.
    std::function<void()> onFirstOpen;
    // Given to every page with its core (the host's own paths, say).
    Json::Object pageValues;

    size_t pageCount() const { return pages_.size(); }

    // PageHost
    std::optional<std::string> evaluateIn(BrowserPage& page, const std::string& text) override;
    // WidgetLayer: process-wide, so every open page hears it.
    void postNotification(const std::string& name) override;

  private:
    // A page's call; without a page, a page to open (no request) or a machine patch.
    struct Job {
        std::string page;
        BridgeReplyPtr reply;
        Json request;
    };

    static void onSocketMessage(SoupWebsocketConnection*, int type, GBytes* message, void* page);
    static void onSocketClosed(SoupWebsocketConnection*, void* page);

    void openPage(BridgeReplyPtr reply);
    void takeAnswer(const Json& request, BridgeReplyPtr reply);
    void schedulePump();
    void pump();
    void runCall(Job& job);
    void closePage(BrowserPage& page);
    void releaseClosedPages();
    void releasePage(const std::string& id);
    void tickMachine();
    void reloadMachineFile();
    BrowserPage* findPage(const Json& request);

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
    unsigned tick_ = 0;
    int64_t lastTick_ = 0;
    std::string machineFile_;
    int64_t machineFileStamp_ = 0;
};

}  // namespace vardle
