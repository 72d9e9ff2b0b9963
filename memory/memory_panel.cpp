#include "memory/memory_panel.h"

#include <cstdio>

#include "core/process_state.h"

namespace vardle {

namespace {
std::string pixels(int32_t n) {
    return std::to_string(n) + "px";
}
}  // namespace

int32_t lastSwapSize() {
    return processState().swap;
}

std::string memorySizeText(int32_t megabytes) {
    char buf[64];
    if (megabytes > 999) {
        float g = static_cast<float>(megabytes) * (1.0f / 1024.0f);
        std::snprintf(buf, sizeof buf, "%.2fG", static_cast<double>(g));
    } else {
        std::snprintf(buf, sizeof buf, "%dM", megabytes);
    }
    return buf;
}

ScriptValue::Array memoryPanel(vardMemory& memory, bool measureSwap) {
    memory.updateMemory();  // after a failed reading the previous values are shown
    int32_t used = memory.getMemoryUsed();
    int32_t free = memory.getMemoryFree();
    int32_t inactive = memory.getMemoryInactive();
    int32_t wired = memory.getMemoryWired();
    int32_t& swap = processState().swap;
    if (measureSwap) swap = memory.getSwapSize();

    // Summed in 64 bits: four amounts near the 32-bit limit must not overflow.
    int64_t total = static_cast<int64_t>(free) + used + inactive + wired;
    // Nothing read yet (all amounts 0): empty bars and no available share, rather than a
    // division by zero.
    int32_t u = 0, w = 0, in = 0;
    float share = 0;
    if (total > 0) {
        u = static_cast<int32_t>(static_cast<int64_t>(used) * 76 / total);
        w = static_cast<int32_t>(static_cast<int64_t>(wired) * 76 / total);
        in = static_cast<int32_t>(static_cast<int64_t>(inactive) * 76 / total);
        share = static_cast<float>(static_cast<int64_t>(inactive) + free) * 100.0f /
                static_cast<float>(total);
        if (share > 100) share = 100;
        if (share < 0) share = 0;
    }
    char percent[32];
    std::snprintf(percent, sizeof percent, "%.0f%%", static_cast<double>(share));

    return {memorySizeText(free),
            memorySizeText(used),
            memorySizeText(inactive),
            memorySizeText(wired),
            memorySizeText(swap),
            pixels(u),
            pixels(w),
            pixels(u + 2),
            pixels(in),
            pixels(u + w + 2),
            std::string(percent)};
}

}  // namespace vardle
