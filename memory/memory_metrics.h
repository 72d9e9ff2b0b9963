// The memory area's figures for a scraper.
#pragma once

#include "platform/metrics.h"

namespace vardle {

class vardleCore;

void memoryMetrics(vardleCore& core, Metrics& out);

}  // namespace vardle
