/*
 * Walks the table of areas in row order and lets each metrics entry append to one list.
 */
#include "core/metrics.h"

#include "core/areas.h"

namespace vardle {

Metrics sampleMetrics(vardleCore& core) {
    Metrics out;
    for (const Area& area : areas())
        if (auto* entry = std::get_if<MetricsEntry>(&area.metrics); entry && *entry)
            (*entry)(core, out);
    return out;
}

}  // namespace vardle
