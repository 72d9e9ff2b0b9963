// The sensors panel: temperatures in the page's unit, summary icons, colours and the fan.
#pragma once

#include <cstdint>

#include "platform/script_value.h"
#include "sensors/vard_sensors.h"

namespace vardle {

// Refreshes the sampler (every source and the fans when fans is true, the processors only
// otherwise) and formats eleven values: for processors A and B a short and a precise text and
// an icon path; the battery and drive texts; the fan speed as a number; the two colours.
// A unit of 0 is Celsius, any other Fahrenheit.
ScriptValue::Array sensorsPanel(vardSensors& sensors, int16_t unit, bool fans);

}  // namespace vardle
