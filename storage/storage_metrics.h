// The storage area's figures for a scraper.
#pragma once

#include "platform/metrics.h"

namespace vardle {

class vardleCore;

void storageMetrics(vardleCore& core, Metrics& out);

}  // namespace vardle
