// The processor panel: the unit count and eleven texts for the page's processor view.
#pragma once

#include <cstdint>

#include "platform/script_value.h"
#include "processor/vard_processor.h"

namespace vardle {

// Takes one sample and formats the panel for processorCount units (0, 1 or 2).
ScriptValue::Array processorPanel(vardProcessor& processor, int32_t processorCount);

// Every processor's [user, system, nice] in percent (32-bit floats) from the latest sample.
ScriptValue::Array allProcessorsUsage(const vardProcessor& processor);

}  // namespace vardle
