// The memory sampler: page statistics and the size of the swap files.
#pragma once

#include <cstdint>

#include "platform/host_statistics.h"
#include "platform/swap_files.h"

namespace vardle {

class vardMemory {
  public:
    vardMemory(HostStatistics& host, SwapFiles& swapFiles) : host_(host), swapFiles_(swapFiles) {}

    // One reading of the page statistics; false leaves the previous counters in place.
    bool updateMemory();
    // Whether any reading has succeeded: before the first, the counters' 0 is no reading.
    bool hasReading() const { return hasReading_; }

    int32_t getMemoryUsed() const { return megabytes(used); }
    int32_t getMemoryFree() const { return megabytes(unused); }
    int32_t getMemoryInactive() const { return megabytes(inactive); }
    int32_t getMemoryWired() const { return megabytes(wired); }
    int32_t getMemoryTotal() const { return megabytes(unused + wired + inactive + used); }
    // Megabytes of all swap files, each truncated on its own; measured at every call.
    int32_t getSwapSize();
    // The same, nullopt when the swap files can't be listed (a reading of nothing is no 0).
    std::optional<int32_t> measureSwapSize();

    // Pages of 4,096 bytes to megabytes, truncated.
    static int32_t megabytes(uint64_t pages) { return static_cast<int32_t>(pages * 4 / 1024); }

    uint64_t unused = 0;
    uint64_t wired = 0;
    uint64_t inactive = 0;
    uint64_t used = 0;

  private:
    HostStatistics& host_;
    SwapFiles& swapFiles_;
    bool hasReading_ = false;
};

}  // namespace vardle
