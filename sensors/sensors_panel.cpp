/*
 * Refreshes the sampler, then turns its temperatures into the panel's texts, icons and colours.
 * The limits for icon, colour and unknown readings are compared in Celsius, and conversion to
 * Fahrenheit comes after them. The refresh has to come first, as the getters return what the last
 * update stored.
 */
#include "sensors/sensors_panel.h"

#include <array>
#include <cstdio>
#include <string>

#include "format/vard_wrapper.h"

namespace vardle {

namespace {

std::string degrees(float v, char unit) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f&#176;%c", static_cast<double>(v), unit);
    return buf;
}

std::string preciseDegrees(float v, char unit) {
    char buf[64];
    // The limit applies to the converted figure: 95 gives 95.0, while 104 gives 104 without a
    // decimal.
    std::snprintf(buf, sizeof buf, v <= 99 ? "%.1f&#176;%c" : "%.0f&#176;%c",
                  static_cast<double>(v), unit);
    return buf;
}

std::string unknown(char unit) {
    return std::string("??") + unit;
}

float fahrenheit(float c) {
    return c * 1.8f + 32;
}

struct Processor {
    std::string shortText, preciseText, icon, colour;
};

Processor processorTexts(float t, char unit, const std::array<const char*, 3>& icons) {
    Processor p;
    p.icon = t < 55 ? icons[0] : t > 70 ? icons[1] : icons[2];
    // The slope meets both flat ends: 40 gives 130, 55 gives 70 and 70 gives 10.
    float hue = t < 40 ? 130.0f : t > 70 ? 10.0f : (70 - t) * 4 + 10;
    p.colour = vardWrapper::getRGBFromH(hue, 0.25f, 0.94f);
    // Icon and colour are already set, so an unknown reading still shows green.
    if (t < 2) {
        p.shortText = p.preciseText = unknown(unit);
        return p;
    }
    float v = unit == 'C' ? t : fahrenheit(t);
    p.shortText = degrees(v, unit);
    p.preciseText = preciseDegrees(v, unit);
    return p;
}

std::string smallTemperature(float c, char unit) {
    float v = unit == 'C' ? c : fahrenheit(c);
    // Freezing point in the chosen unit: a slot of 0 becomes 32 in Fahrenheit and still gives "0".
    float floor = unit == 'C' ? 0.0f : 32.0f;
    return v > floor ? degrees(v, unit) : std::string("0");
}

}  // namespace

ScriptValue::Array sensorsPanel(vardSensors& sensors, int16_t unit, bool fans) {
    const std::array<const char*, 3> summaryIcons = {
        "Icons/SummaryTempGreen.png", "Icons/SummaryTempRed.png", "Icons/SummaryTempYellow.png"};
    if (fans) {
        // The controller's fans go first, so that fans found by the full registry pass replace
        // them.
        sensors.updateCpuFanSpeed();
        sensors.updateSensors(false);
    } else {
        sensors.updateSensors(true);
    }
    char u = unit == 0 ? 'C' : 'F';
    Processor a = processorTexts(sensors.getSensorsTemperatureForCPU(0), u, summaryIcons);
    Processor b = processorTexts(sensors.getSensorsTemperatureForCPU(1), u, summaryIcons);
    return {
        ScriptValue(a.shortText),
        ScriptValue(a.preciseText),
        ScriptValue(a.icon),
        ScriptValue(b.shortText),
        ScriptValue(b.preciseText),
        ScriptValue(b.icon),
        ScriptValue(smallTemperature(sensors.getSensorsBatteryTemperature(), u)),
        ScriptValue(smallTemperature(sensors.getSensorsDriveTemperature(), u)),
        ScriptValue(static_cast<int64_t>(sensors.getCPUFanSpeed())),
        ScriptValue(a.colour),
        ScriptValue(b.colour),
    };
}

}  // namespace vardle
