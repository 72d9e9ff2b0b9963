// The clock of a described machine: its own time, moved only when told.
#pragma once

#include <algorithm>

#include "platform/clock.h"
#include "platform/machine/described_machine.h"

namespace vardle {

class MachineClock : public Clock {
  public:
    explicit MachineClock(DescribedMachine& m) : m_(m) {}
    double now() override { return m_.now(); }
    // "clock": {"utc_offset": 3600}: the machine's local time zone, GMT without one.
    int32_t utcOffset(double) override {
        int64_t offset = m_.description().at({"clock", "utc_offset"}).asInt(0);
        return static_cast<int32_t>(std::clamp<int64_t>(offset, -86399, 86399));
    }
    uint64_t addTimer(double seconds, std::function<void()> fn) override {
        return m_.schedule(seconds, std::move(fn));
    }
    void cancelTimer(uint64_t id) override { m_.cancel(id); }

  private:
    DescribedMachine& m_;
};

}  // namespace vardle
