#include "core/metrics.h"

#include "memory/memory_metrics.h"
#include "processor/processor_metrics.h"

namespace vardle {

Metrics sampleMetrics(vardleCore& core) {
    Metrics out;
    processorMetrics(core, out);
    memoryMetrics(core, out);
    return out;
}

}  // namespace vardle
