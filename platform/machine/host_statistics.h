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

    // The same processors' every mode: "iowait", "irq", "softirq" and "steal" beside the four
    // (missing ones count 0), at full width; "host": {"ticks_per_second": 100} by default.
    std::optional<ProcessorTimes> processorTimes() override {
        const Json& host = m_.description()["host"];
        const Json& list = host["processors"];
        if (!list.isArray()) return std::nullopt;
        ProcessorTimes times;
        if (host["ticks_per_second"].asDouble(0) > 0)
            times.ticksPerSecond = host["ticks_per_second"].asDouble();
        uint32_t cpu = 0;
        for (auto& p : list.asArray()) {
            auto c = [&](const char* k) {
                return static_cast<uint64_t>(std::max<int64_t>(0, p[k].asInt(0)));
            };
            times.processors.push_back({cpu++, c("user"), c("nice"), c("system"), c("idle"),
                                        c("iowait"), c("irq"), c("softirq"), c("steal")});
        }
        return times;
    }
    // "host": {"meminfo": {"MemTotal": 8589934592, "MemAvailable": ..., "SwapTotal": ...}}, in
    // bytes; a missing member is a figure the system doesn't give.
    std::optional<MemoryBytes> memoryBytes() override {
        const Json& info = m_.description().at({"host", "meminfo"});
        if (!info.isObject()) return std::nullopt;
        auto figure = [&](const char* k) -> std::optional<uint64_t> {
            const Json& v = info[k];
            if (!v.isNumber() || v.asInt(-1) < 0) return std::nullopt;
            return static_cast<uint64_t>(v.asInt());
        };
        return MemoryBytes{figure("MemTotal"), figure("MemFree"), figure("MemAvailable"),
                           figure("SwapTotal"), figure("SwapFree")};
    }
    // "host": {"load_averages": [0.57, 0.4, 0.3]}
    std::optional<LoadAverages> loadAverages() override {
        const Json& list = m_.description().at({"host", "load_averages"});
        if (!list.isArray() || list.asArray().size() != 3) return std::nullopt;
        for (auto& v : list.asArray())
            if (!v.isNumber() || v.asDouble() < 0) return std::nullopt;
        auto& a = list.asArray();
        return LoadAverages{a[0].asDouble(), a[1].asDouble(), a[2].asDouble()};
    }

  private:
    DescribedMachine& m_;
};

}  // namespace vardle
