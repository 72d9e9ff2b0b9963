// The battery panel: eight values for the page's battery view.
#pragma once

#include <cstdint>
#include <string>

#include "battery/vard_battery.h"
#include "platform/script_value.h"

namespace vardle {

// Refreshes the sampler (its result does not matter: the last values are shown) and gives
// the charge, status, time text, cycles, health, mouse and keyboard charges and voltage text.
ScriptValue::Array batteryPanel(vardBattery& battery);

// "%02d:%02d" of hours (wrapping at a day) and minutes; "??:??" for 10 seconds or less.
std::string batteryTimeText(int32_t seconds);

// "%.1f" of the voltage.
std::string batteryVoltageText(float volts);

}  // namespace vardle
