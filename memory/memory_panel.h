// The memory panel: eleven texts for the page's memory view.
#pragma once

#include <cstdint>
#include <string>

#include "memory/vard_memory.h"
#include "platform/script_value.h"

namespace vardle {

// Refreshes the sampler and formats the panel; measureSwap measures the swap size anew.
ScriptValue::Array memoryPanel(vardMemory& memory, bool measureSwap);

// The amounts of the last refresh as numbers, in megabytes: [free, active, inactive, wired,
// swap (as last measured)]. Reads nothing anew.
ScriptValue::Array memoryAmounts(const vardMemory& memory);
// "%dM" up to 999 megabytes, "%.2fG" above.
std::string memorySizeText(int32_t megabytes);

}  // namespace vardle
