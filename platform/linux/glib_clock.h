// The wall clock, and one-shot timers on the GLib main loop.
#pragma once

#include <glib.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace vardle::linux_source {

class GLibClock : public Clock {
  public:
    ~GLibClock() override;
    double now() override;
    int32_t utcOffset(double time) override;
    uint64_t addTimer(double seconds, std::function<void()> fn) override;
    void cancelTimer(uint64_t id) override;

  private:
    // Allocated for each timer and passed to GLib as the source's data; the destroy notify given
    // in addTimer deletes it, whether the timer fired or was removed.
    struct Pending {
        GLibClock* clock;
        uint64_t id;
        std::function<void()> fn;
    };
    static gboolean fire(gpointer data);
    std::map<uint64_t, guint> sources_;
    // Counts up from 1 and is not reset, so a stale id does not cancel a later timer.
    uint64_t next_ = 1;
};

}  // namespace vardle::linux_source
