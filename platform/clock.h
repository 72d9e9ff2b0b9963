// Time and one-shot timers on the main loop.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>

namespace vardle {

class Clock {
  public:
    virtual ~Clock() = default;
    // Seconds since 1 January 1970, with at least millisecond resolution.
    virtual double now() = 0;
    // The local time's offset from GMT at that time, in seconds (east positive).
    virtual int32_t utcOffset(double time) = 0;
    // Runs fn once on the main loop after the given number of seconds. Returns a timer id.
    virtual uint64_t addTimer(double seconds, std::function<void()> fn) = 0;
    virtual void cancelTimer(uint64_t id) = 0;
};

// A time as whole seconds plus whole milliseconds (seconds + milliseconds x 0.001), the
// resolution rates are measured in: two readings in the same millisecond are the same time.
// The small allowance keeps a decimal time (100.3, held as 100.29999...) in its millisecond.
inline double inMilliseconds(double time) {
    if (!std::isfinite(time)) return time;
    double seconds = std::floor(time);
    double milliseconds = std::floor((time - seconds) * 1000 + 1e-6);
    if (milliseconds > 999) milliseconds = 999;
    return seconds + milliseconds * 0.001;
}

}  // namespace vardle
