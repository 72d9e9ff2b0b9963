#include "memory/memory_panel.h"

#include <cstdio>

#include "core/process_state.h"
#include "format/fixed_text.h"

namespace vardle {

namespace {
std::string pixels(int32_t n) {
    return std::to_string(n) + "px";
}
}  // namespace

std::string memorySizeText(int32_t megabytes) {
    if (megabytes > 999) {
        float g = static_cast<float>(megabytes) * (1.0f / 1024.0f);
        return fixedText(static_cast<double>(g), 2, "G");
    }
    return std::to_string(megabytes) + "M";
}

ScriptValue::Array memoryAmounts(const vardMemory& memory) {
    return {ScriptValue(memory.getMemoryFree()), ScriptValue(memory.getMemoryUsed()),
            ScriptValue(memory.getMemoryInactive()), ScriptValue(memory.getMemoryWired()),
            ScriptValue(processState().swap)};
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
    // Built in place: an initializer list would copy every text once more.
    ScriptValue::Array out;
    out.reserve(11);
    out.emplace_back(memorySizeText(free));
    out.emplace_back(memorySizeText(used));
    out.emplace_back(memorySizeText(inactive));
    out.emplace_back(memorySizeText(wired));
    out.emplace_back(memorySizeText(swap));
    out.emplace_back(pixels(u));
    out.emplace_back(pixels(w));
    out.emplace_back(pixels(u + 2));
    out.emplace_back(pixels(in));
    out.emplace_back(pixels(u + w + 2));
    out.emplace_back(fixedText(static_cast<double>(share), 0, "%"));
    return out;
}

}  // namespace vardle
