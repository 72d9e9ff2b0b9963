// The host's counters: virtual-memory page statistics, per-processor ticks, the load average.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace vardle {

// One processor's tick counters since boot. They are 32 bits wide and wrap; a system with
// wider counters hands over their low 32 bits.
struct ProcessorTicks {
    uint32_t user = 0;
    uint32_t system = 0;
    uint32_t idle = 0;
    uint32_t nice = 0;
};

// Page counts in pages of 4,096 bytes.
struct VmStatistics {
    uint32_t freeCount = 0;
    uint32_t activeCount = 0;
    uint32_t inactiveCount = 0;
    uint32_t wireCount = 0;
};

class HostStatistics {
  public:
    virtual ~HostStatistics() = default;
    // nullopt when the system refuses the query.
    virtual std::optional<VmStatistics> vmStatistics() = 0;
    // Every processor's counters, in processor order; nullopt when the query is refused.
    virtual std::optional<std::vector<ProcessorTicks>> processorLoad() = 0;
    // The load average over the last minute; nullopt when it can't be read.
    virtual std::optional<double> loadAverage() = 0;
};

}  // namespace vardle
