// The clock of a described machine: its own time, moved only when told.
#pragma once

#include "platform/clock.h"
#include "platform/machine/described_machine.h"

namespace vardle {

class MachineClock : public Clock {
  public:
    explicit MachineClock(DescribedMachine& m) : m_(m) {}
    double now() override { return m_.now(); }
    uint64_t addTimer(double seconds, std::function<void()> fn) override {
        return m_.schedule(seconds, std::move(fn));
    }
    void cancelTimer(uint64_t id) override { m_.cancel(id); }

  private:
    DescribedMachine& m_;
};

}  // namespace vardle
