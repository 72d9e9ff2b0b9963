// A machine described by a JSON document. Time moves only when told; everything the code
// does to the outside is recorded as an event.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace vardle {

class DescribedMachine : public Machine {
  public:
    // home: the folder that stands for the home directory (files are real files there).
    DescribedMachine(Json description, std::string home, EventSink* events = nullptr);
    ~DescribedMachine() override;

    Platform& platform() override { return p_; }
    void advance(double seconds) override;
    void runPending() override { advance(0); }
    bool patch(const Json& patch) override;
    bool deliverPower(const std::string& message) override;
    bool clickNotification(int64_t id) override;
    // No other program of ours runs on a described machine.
    std::unique_ptr<Listener> listenForWidgetNotifications(WidgetLayer&) override {
        return nullptr;
    }
    // Time moves only when told.
    bool followsWallClock() const override { return false; }

    const Json& description() const { return doc_; }
    // The latest events (at most kKeptEvents), each an object with "event" and its fields.
    // Older ones are dropped so that a long run keeps its memory flat; the sink sees them all.
    static constexpr size_t kKeptEvents = 1024;
    const std::deque<Json>& events() const { return events_; }
    void clearEvents() { events_.clear(); }
    // Records an event and hands it to the sink.
    void record(const std::string& name, Json fields);

    // Queues a completion at the current time plus delay, run in order by advance().
    uint64_t schedule(double delay, std::function<void()> fn);
    void cancel(uint64_t id);
    double now() const { return now_; }

  private:
    struct Services;
    Json doc_;
    double now_;
    EventSink* sink_;
    std::deque<Json> events_;
    struct Timer {
        double due;
        uint64_t id;
        std::function<void()> fn;
    };
    std::vector<Timer> timers_;  // kept in (due, id) order
    uint64_t nextTimer_ = 1;
    std::unique_ptr<Services> services_;
    Platform p_;
};

}  // namespace vardle
