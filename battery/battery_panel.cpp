/*
 * Formats the sampler's values for display, refreshing once before the getters are read so that
 * the whole array shows one state.
 */
#include "battery/battery_panel.h"

#include <cstdio>

namespace vardle {

std::string batteryTimeText(int32_t seconds) {
    // Zero and negative times end here too, so the divisions below see positive numbers.
    if (seconds <= 10) return "??:??";
    int32_t m = seconds / 60;
    int32_t minutes = m % 60;
    // Whole days drop out: 90000 seconds are 1500 minutes, or 25 hours, shown as 01:00.
    int32_t hours = (m - minutes) / 60 % 24;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", hours, minutes);
    return buf;
}

std::string batteryVoltageText(float volts) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(volts));
    return buf;
}

ScriptValue::Array batteryPanel(vardBattery& battery) {
    battery.updateBattery();
    return {
        ScriptValue(battery.getBatteryPercentage()),
        ScriptValue(battery.getBatteryStatus()),
        ScriptValue(batteryTimeText(battery.getBatteryTime())),
        ScriptValue(static_cast<int64_t>(battery.getBatteryCyclesCount())),
        ScriptValue(battery.getLifeState()),
        ScriptValue(battery.getMouseCharge()),
        ScriptValue(battery.getKeyboardCharge()),
        ScriptValue(batteryVoltageText(battery.getBatteryVoltage())),
    };
}

}  // namespace vardle
