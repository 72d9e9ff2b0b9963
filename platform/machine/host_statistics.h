// The host's counters of a described machine.
#pragma once

#include <algorithm>
#include <limits>

#include "platform/host_statistics.h"
#include "platform/machine/described_machine.h"

namespace vardle {

inline uint32_t pageCount(const Json& j) {
    int64_t v = j.asInt(0);
    if (v < 0) return 0;
    return static_cast<uint32_t>(std::min<int64_t>(v, std::numeric_limits<uint32_t>::max()));
}

class MachineHostStatistics : public HostStatistics {
  public:
    explicit MachineHostStatistics(DescribedMachine& m) : m_(m) {}
    std::optional<VmStatistics> vmStatistics() override {
        const Json& vm = m_.description().at({"host", "vm"});
        if (!vm.isObject()) return std::nullopt;  // no figures: the query is refused
        VmStatistics s;
        s.freeCount = pageCount(vm["free"]);
        s.activeCount = pageCount(vm["active"]);
        s.inactiveCount = pageCount(vm["inactive"]);
        s.wireCount = pageCount(vm["wired"]);
        return s;
    }
    // "host": {"processors": [{"user": 1, "system": 2, "idle": 3, "nice": 0}, ...]}: the
    // counters keep their low 32 bits, as the system's wrapping counters do.
    std::optional<std::vector<ProcessorTicks>> processorLoad() override {
        const Json& list = m_.description().at({"host", "processors"});
        if (!list.isArray()) return std::nullopt;
        std::vector<ProcessorTicks> ticks;
        for (auto& p : list.asArray()) {
            auto c = [&](const char* k) { return static_cast<uint32_t>(p[k].asInt(0)); };
            ticks.push_back({c("user"), c("system"), c("idle"), c("nice")});
        }
        return ticks;
    }
    // "host": {"load": 0.57}
    std::optional<double> loadAverage() override {
        const Json& load = m_.description().at({"host", "load"});
        if (!load.isNumber()) return std::nullopt;
        return load.asDouble();
    }

  private:
    DescribedMachine& m_;
};

}  // namespace vardle
