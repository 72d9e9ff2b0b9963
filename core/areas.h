// The table of areas: one row per area, the only place the core names them. The page's
// operation table and a scrape's figures are joined from it, in row order.
//
// The rows are written out rather than registered by each area: the core's library is static,
// and the linker drops an object file nothing references, a registering one included.
#pragma once

#include <span>
#include <string_view>
#include <variant>

#include "core/operations.h"
#include "platform/metrics.h"

namespace vardle {

class vardleCore;

// Adds the area's families to a scrape, refreshing its sampler first.
using MetricsEntry = void (*)(vardleCore& core, Metrics& out);

// Said by a row whose area gives a scraper nothing, so that a missing entry is a choice.
struct NoMetrics {};

struct Area {
    std::string_view name;
    const OperationList& (*operations)();
    // Left unset, or set to a null entry, the row says neither, which the core's test refuses.
    std::variant<std::monostate, MetricsEntry, NoMetrics> metrics;
};

std::span<const Area> areas();

// True when the row gives a metrics entry or says it has none.
bool statesItsMetrics(const Area& area);

}  // namespace vardle
