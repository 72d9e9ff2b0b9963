// The host's counters: virtual-memory page statistics.
#pragma once

#include <cstdint>
#include <optional>

namespace vardle {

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
};

}  // namespace vardle
