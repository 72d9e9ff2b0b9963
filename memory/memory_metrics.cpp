#include "memory/memory_metrics.h"

#include "core/vardle_core.h"
#include "memory/vard_memory.h"

namespace vardle {

void memoryMetrics(vardleCore& core, Metrics& out) {
    vardMemory& memory = core.memory();
    if (memory.updateMemory()) {
        MetricFamily kinds{"vardle_memory_bytes",
                           MetricFamily::Type::Gauge,
                           "bytes",
                           "Memory by kind: free, active, inactive and wired (held by the kernel).",
                           {}};
        constexpr double kPage = 4096;
        for (auto [kind, pages] : {std::pair{"free", memory.unused},
                                   {"active", memory.used},
                                   {"inactive", memory.inactive},
                                   {"wired", memory.wired}})
            kinds.samples.push_back({{{"kind", kind}}, static_cast<double>(pages) * kPage});
        out.push_back(std::move(kinds));
        double total =
            static_cast<double>(memory.unused + memory.used + memory.inactive + memory.wired) *
            kPage;
        out.push_back(
            gauge("vardle_memory_total_bytes", "bytes", "All memory the four kinds hold.", total));
    }
    // The swap areas, each counted in whole megabytes as the panel shows them.
    out.push_back(gauge("vardle_swap_bytes", "bytes", "The size of the swap areas.",
                        static_cast<double>(memory.getSwapSize()) * 1048576.0));
}

}  // namespace vardle
