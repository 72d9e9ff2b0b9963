/*
 * Compares the samplers' readings with the page's thresholds and posts a notification for each one
 * crossed. A check refreshes its sampler where needed, tests the reading and hands a message, a
 * type and a value to one posting function, which derives the title, icon, click context and
 * identifier from the type. The click context returns on a click and selects the view shown in the
 * page. Checks depend on a process-wide switch, while posting depends on the core having the
 * notification module and a bridge.
 */
#include "alerts/growl_alerts.h"

#include <cstdio>

#include "battery/vard_battery.h"
#include "core/process_state.h"
#include "core/script_args.h"
#include "core/vardle_core.h"
#include "memory/vard_memory.h"
#include "processor/vard_processor.h"
#include "sensors/vard_sensors.h"

namespace vardle {

namespace {

// Relative to the home directory.
const char* kWidgetFolder = "Library/Widgets/vardle2.wdgt";

// The pattern must take exactly one double. Text beyond 63 characters is cut, never written past
// the buffer.
std::string format(const char* pattern, double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, pattern, value);
    return buf;
}

// A file that can't be read gives no value, and the notification or registration then goes without
// an icon.
std::optional<std::vector<uint8_t>> widgetFile(vardleCore& core, const std::string& name) {
    Files& files = *core.platform().files;
    auto bytes = files.read(joinPath(joinPath(files.homeDirectory(), kWidgetFolder), name));
    if (!bytes) return std::nullopt;
    return std::vector<uint8_t>(bytes->begin(), bytes->end());
}

// The processor's temperature in Celsius from a refresh of the processors only.
std::optional<float> cpuTemperature(vardleCore& core) {
    core.sensors().updateSensors(true);
    return core.sensors().getSensorsCPUTemperature();
}

// The battery after a refresh; none when the refresh reports failure.
std::optional<BatteryReading> batteryReading(vardleCore& core) {
    vardBattery& battery = core.battery();
    // The getters are read only after a successful refresh, so figures from an earlier one never
    // raise an alert.
    if (!battery.updateBattery()) return std::nullopt;
    return BatteryReading{battery.getBatteryPercentage(), battery.getBatteryTime(),
                          battery.getBatteryStatus()};
}

}  // namespace

void postGrowlNotify(vardleCore& core, const std::string& message, int16_t type,
                     const ScriptValue& extra) {
    // Types above 5 fold into 1 before anything is derived from them, so 7 gets the title, context
    // and identifier of 1. Zero and negative types stay as they are and reach the default case.
    int k = type > 5 ? 1 : type;
    Notification n;
    n.description = message;
    std::string icon;
    switch (k) {
        case 1:
            n.title = format("Load average: %.2f", static_cast<float>(leadingNumber(extra)));
            icon = "Icons/Growl/Load.png";
            n.clickContext = 0;
            break;
        case 2: {
            char buf[64];
            // The value is cut to whole megabytes: "150.9" shows as 150M.
            std::snprintf(buf, sizeof buf, "Free memory: %dM", leadingInt32(extra));
            n.title = buf;
            icon = "Icons/Growl/Memory.png";
            n.clickContext = 1;
            break;
        }
        case 3:
            n.title = "CPU temperature: " + textOf(extra);
            icon = "Icons/Growl/Temperature.png";
            n.clickContext = 3;
            break;
        case 4:
            n.title = "Traffic reset (" + textOf(extra) + ")";
            icon = "Icons/Growl/ResetCounters.png";
            n.clickContext = 4;
            break;
        case 5:
            n.title = format("Battery low: %.1f%%", static_cast<float>(leadingNumber(extra)));
            icon = "Icons/Growl/Battery.png";
            n.clickContext = 5;
            break;
        default:
            // No alert type: the plain notification of the widget, under the first
            // registered name (the service needs one of them).
            n.title = "vardle2";
            icon = "Icon.png";
            n.clickContext = -1;
            break;
    }
    n.iconData = widgetFile(core, icon);
    NotificationBridge* bridge = core.notificationBridge();
    if (core.growlMissing() || !bridge) return;
    // Types count from 1 and names from 0, so 5 picks index 4; zero and below use index 0. The
    // order of the names must therefore follow the types.
    n.name = vardleCore::kNotificationNames[k >= 1 ? k - 1 : 0];
    n.priority = 0;
    n.sticky = false;
    // Made from the type only, so a newer alert replaces an older one of its type on screen.
    n.identifier = "vardle2." + std::to_string(k);
    bridge->notify(&core, n);
}

void checkGrowlUpdates(vardleCore& core, const ScriptValue& load, const ScriptValue& memory,
                       const ScriptValue& temperature, const ScriptValue& battery) {
    // While switched off, as during sleep and shortly after wake, nothing is sampled either.
    if (!processState().growlEnabled) return;

    // Text counts by its leading number, and text without one gives 0, which skips the check.
    float l = static_cast<float>(leadingNumber(load));
    if (l > 0) {
        float average = core.processor().getProcessorLoad();
        if (average > l)
            postGrowlNotify(core, "System is overloaded. You may experience some perfomance issues",
                            1, ScriptValue(average));
    }

    int32_t m = leadingInt32(memory);
    if (m > 0) {
        // Memory never read reads 0 free, which is no reason for an alert; a reading that
        // failed after a good one keeps that one's figures, as the panel shows them.
        core.memory().updateMemory();
        // Read after the refresh, so the comparison and the alert's title use the same figure.
        int32_t free = core.memory().getMemoryFree();
        if (core.memory().hasReading() && m > free)
            postGrowlNotify(core, "Your system is low on memory. Close unused programs to free it",
                            2, ScriptValue(free));
    }

    float t = static_cast<float>(leadingNumber(temperature));
    if (t > 0) {
        // Without a processor temperature there is nothing to compare, and the check ends quietly.
        if (auto celsius = cpuTemperature(core)) temperatureAlert(core, t, *celsius);
    }

    int32_t b = leadingInt32(battery);
    // Leaves the whole function, which works because battery is the last check; one added below
    // would be skipped whenever this threshold is off.
    if (b <= 0) return;
    if (auto reading = batteryReading(core)) batteryAlert(core, b, *reading);
}

void temperatureAlert(vardleCore& core, float threshold, float celsius) {
    // The comparison is made in Celsius whatever the page shows; the unit changes the text.
    if (!(celsius > threshold)) return;
    std::string unit;
    // Without a web view or an answer the unit stays empty and falls back to Celsius further down.
    if (WebView* view = core.webView())
        if (auto answer = view->evaluate("unitType")) unit = *answer;
    float shown = celsius;
    // Only "F" converts: 85 becomes 185. Another unit text is shown as given, beside the Celsius
    // figure.
    if (unit == "F") shown = celsius * 1.8f + 32.0f;
    // A page that defines no unit gets Celsius.
    if (unit.empty()) unit = "C";
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(shown));
    postGrowlNotify(core,
                    "Your main processor is overheated. Close CPU-intensive software and check "
                    "your Mac's cooling system",
                    3, ScriptValue(std::string(text) + "\u00b0" + unit));
}

void batteryAlert(vardleCore& core, int32_t threshold, const BatteryReading& reading) {
    std::string suffix;
    // An estimate of 10 seconds or less is left out of the message. Division drops the remainder,
    // so 750 seconds read as 12 minutes.
    if (reading.seconds > 10)
        suffix = ", it will last for " + std::to_string(reading.seconds / 60) + " minutes";
    // Compared as floats to keep the fraction: with a threshold of 9, a charge of 8.5 percent is
    // below it.
    if (static_cast<float>(threshold) > reading.percent && reading.status == 1)
        postGrowlNotify(core, "Your battery is running low" + suffix + ".", 5,
                        ScriptValue(reading.percent));
}

bool growlPresents(vardleCore& core) {
    NotificationBridge* bridge = core.notificationBridge();
    // A missing module or bridge answers false before the bridge is used.
    if (core.growlMissing() || !bridge) return false;
    return bridge->isInstalled() && bridge->isRunning();
}

NotificationRegistration registrationDictionaryForGrowl(vardleCore& core) {
    NotificationRegistration r;
    r.applicationName = "vardle2";
    r.applicationIcon = widgetFile(core, "Icon.png");
    // Each name is also a default, so both lists are equal and in the order by which postings
    // index them.
    for (const char* name : vardleCore::kNotificationNames) {
        r.allNotifications.emplace_back(name);
        r.defaultNotifications.emplace_back(name);
    }
    return r;
}

void growlNotificationWasClicked(vardleCore& core, int64_t clickContext) {
    if (WebView* view = core.webView()) {
        // Only a 32-bit number is put into the script, so the click context can add nothing but
        // digits and a sign.
        int32_t c = static_cast<int32_t>(clickContext);
        view->evaluate("skipOnShow = true; showWindow(" + std::to_string(c) + ");");
    }
    // Done even when there is no web view to show the alert's view.
    if (WidgetLayer* layer = core.platform().widgetLayer)
        layer->postNotification("com.apple.dashboard.awake");
}

}  // namespace vardle
