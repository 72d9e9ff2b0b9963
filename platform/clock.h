// Time and one-shot timers on the main loop.
#pragma once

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

}  // namespace vardle
