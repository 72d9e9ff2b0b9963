/*
 * Holds the static table that ties each area's operation list to its metrics entry, and the test
 * that a row has stated its metrics. The joined operation table and a scrape both walk these rows
 * from first to last, so a row's place decides where its script names and metric families come
 * out.
 */
#include "core/areas.h"

#include "alerts/alert_operations.h"
#include "battery/battery_metrics.h"
#include "battery/battery_operations.h"
#include "desktop/desktop_operations.h"
#include "format/format_operations.h"
#include "memory/memory_metrics.h"
#include "memory/memory_operations.h"
#include "network/network_metrics.h"
#include "network/network_operations.h"
#include "processor/processor_metrics.h"
#include "processor/processor_operations.h"
#include "sensors/sensors_metrics.h"
#include "sensors/sensors_operations.h"
#include "storage/storage_metrics.h"
#include "storage/storage_operations.h"

namespace vardle {

std::span<const Area> areas() {
    // The order is the page's table's: the core's own entries first.
    static const Area table[] = {
        {"core", coreOperations, NoMetrics{}},
        {"memory", memoryOperations, memoryMetrics},
        {"format", formatOperations, NoMetrics{}},
        {"processor", processorOperations, processorMetrics},
        {"storage", storageOperations, storageMetrics},
        {"network", networkOperations, networkMetrics},
        {"battery", batteryOperations, batteryMetrics},
        {"sensors", sensorsOperations, sensorsMetrics},
        {"alerts", alertOperations, NoMetrics{}},
        {"desktop", desktopOperations, NoMetrics{}},
    };
    // The span points into the static table, so it stays valid after the call.
    return table;
}

bool statesItsMetrics(const Area& area) {
    if (std::holds_alternative<NoMetrics>(area.metrics)) return true;
    // A null MetricsEntry still holds the pointer alternative, so the type alone proves nothing
    // and the pointer is tested too.
    auto* entry = std::get_if<MetricsEntry>(&area.metrics);
    return entry && *entry;
}

}  // namespace vardle
