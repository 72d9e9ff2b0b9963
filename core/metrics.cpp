#include "core/metrics.h"

#include "battery/battery_metrics.h"
#include "memory/memory_metrics.h"
#include "network/network_metrics.h"
#include "processor/processor_metrics.h"
#include "sensors/sensors_metrics.h"

namespace vardle {

Metrics sampleMetrics(vardleCore& core) {
    Metrics out;
    processorMetrics(core, out);
    memoryMetrics(core, out);
    networkMetrics(core, out);
    batteryMetrics(core, out);
    sensorsMetrics(core, out);
    return out;
}

}  // namespace vardle
