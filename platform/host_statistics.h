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

// One processor's time in every mode the kernel counts, in ticks since boot, at the kernel's own
// 64-bit width: what a scraper turns into seconds and rates.
struct ProcessorModeTicks {
    uint32_t cpu = 0;  // the processor's number as the system names it (offline ones are gaps)
    uint64_t user = 0;
    uint64_t nice = 0;
    uint64_t system = 0;
    uint64_t idle = 0;
    uint64_t iowait = 0;
    uint64_t irq = 0;
    uint64_t softirq = 0;
    uint64_t steal = 0;
};

struct ProcessorTimes {
    double ticksPerSecond = 100;
    std::vector<ProcessorModeTicks> processors;
};

// Memory and swap in bytes, as the kernel counts them; a figure the system doesn't give is
// nullopt, never 0.
struct MemoryBytes {
    std::optional<uint64_t> total;
    std::optional<uint64_t> free;
    std::optional<uint64_t> available;
    std::optional<uint64_t> swapTotal;
    std::optional<uint64_t> swapFree;
};

// The load averages over the last 1, 5 and 15 minutes.
struct LoadAverages {
    double one = 0;
    double five = 0;
    double fifteen = 0;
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
    // The figures a scraper reads, in the kernel's own units; nullopt when they can't be read
    // (and on a system that has none).
    virtual std::optional<ProcessorTimes> processorTimes() { return std::nullopt; }
    virtual std::optional<MemoryBytes> memoryBytes() { return std::nullopt; }
    virtual std::optional<LoadAverages> loadAverages() { return std::nullopt; }
};

}  // namespace vardle
