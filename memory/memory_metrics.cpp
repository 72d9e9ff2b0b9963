#include "memory/memory_metrics.h"

#include "core/vardle_core.h"
#include "memory/vard_memory.h"

namespace vardle {

void memoryMetrics(vardleCore& core, Metrics& out) {
    auto bytes = core.platform().hostStatistics->memoryBytes();
    out.push_back(collectorSuccess("meminfo", bytes.has_value()));
    if (bytes) {
        // The kernel's own names, as the memory figures are known everywhere else.
        for (auto [name, figure, help] :
             {std::tuple{"MemTotal", bytes->total, "Memory the system can use."},
              {"MemFree", bytes->free, "Memory nothing uses."},
              {"MemAvailable", bytes->available,
               "Memory a new program can have without swapping, caches given back included."},
              {"SwapTotal", bytes->swapTotal, "The size of the swap areas."},
              {"SwapFree", bytes->swapFree, "Swap nothing uses."}})
            if (figure)
                out.push_back(gauge(std::string("vardle_memory_") + name + "_bytes", "bytes", help,
                                    static_cast<double>(*figure)));
    }
    // The panel's swap size: the swap files, each counted in whole megabytes. None when they
    // can't be listed.
    if (auto swap = core.memory().measureSwapSize())
        out.push_back(gauge("vardle_swap_bytes", "bytes",
                            "The size of the swap files, in whole megabytes as the panel shows it.",
                            static_cast<double>(*swap) * 1048576.0));
}

}  // namespace vardle
