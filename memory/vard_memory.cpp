#include "memory/vard_memory.h"

#include <limits>
#include <string_view>

namespace vardle {

bool vardMemory::updateMemory() {
    auto stats = host_.vmStatistics();
    if (!stats) return false;
    unused = stats->freeCount;
    wired = stats->wireCount;
    inactive = stats->inactiveCount;
    used = stats->activeCount;
    hasReading_ = true;
    return true;
}

int32_t vardMemory::getSwapSize() {
    // A folder that can't be listed counts as no swap files, as the panel has always shown it.
    return measureSwapSize().value_or(0);
}

std::optional<int32_t> vardMemory::measureSwapSize() {
    auto entries = swapFiles_.list();
    if (!entries) return std::nullopt;
    // Sizes are read in 64 bits: swap areas of 2 GiB and more are usual. The sum stays within
    // the 32-bit range of the result.
    int64_t total = 0;
    for (const auto& entry : *entries) {
        if (std::string_view(entry).substr(0, 8) != "swapfile") continue;
        auto size = swapFiles_.sizeOf(entry);
        if (!size) continue;
        total += *size / 1048576;
        if (total > std::numeric_limits<int32_t>::max())
            total = std::numeric_limits<int32_t>::max();
        if (total < std::numeric_limits<int32_t>::min())
            total = std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(total);
}

}  // namespace vardle
