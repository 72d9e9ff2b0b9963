// The power manager of a described machine.
#pragma once

#include "platform/machine/described_machine.h"
#include "platform/power_events.h"

namespace vardle {

// "power": {"available": false} makes the connection fail.
class MachinePowerEvents : public PowerEvents {
  public:
    explicit MachinePowerEvents(DescribedMachine& m) : m_(m) {}
    uint32_t openConnection() override {
        if (!m_.description().at({"power", "available"}).asBool(true)) return 0;
        ++open_;
        m_.record("power-connection", Json::Object{{"open", open_}});
        return 0x2F03;
    }
    void closeConnection(uint32_t) override {
        --open_;
        m_.record("power-connection", Json::Object{{"open", open_}});
    }
    void allowPowerChange(uint32_t, intptr_t argument) override {
        m_.record("power-allowed", Json::Object{{"argument", static_cast<int64_t>(argument)}});
    }
    // Each message carries a new argument, as the system's do.
    void deliver(uint32_t message) { PowerEvents::deliver(message, ++argument_); }

  private:
    DescribedMachine& m_;
    int open_ = 0;
    intptr_t argument_ = 0;
};

}  // namespace vardle
