// One sample of every area's figures for a scraper. Each area adds its own families; a source
// that has nothing gives no family, never a zero that looks like a reading.
#pragma once

#include "platform/metrics.h"

namespace vardle {

class vardleCore;

// Refreshes the samplers and reads their figures.
Metrics sampleMetrics(vardleCore& core);

}  // namespace vardle
