/*
 * Turns one refresh of the sampler into metric families. The battery's own series are added when
 * the refresh succeeds, while the input device family is added on every call. The refresh must
 * come before the getters, since they give what it stored, and it reads the mouse and keyboard
 * charges even when it then finds no battery.
 */
#include "battery/battery_metrics.h"

#include "battery/vard_battery.h"
#include "core/vardle_core.h"

namespace vardle {

void batteryMetrics(vardleCore& core, Metrics& out) {
    vardBattery& battery = core.battery();
    // No battery, or one that can't be read now: no series.
    if (battery.updateBattery()) {
        // A successful refresh keeps the percentage between 1 and 100, so this ratio lies between
        // 0.01 and 1: a charge of 80 gives 0.8.
        out.push_back(gauge("vardle_battery_charge_ratio", "ratio", "The battery's charge, 0 to 1.",
                            floatValue(battery.getBatteryPercentage() / 100.0f)));
        out.push_back(gauge("vardle_battery_health_ratio", "ratio",
                            "What the battery holds when full against what it was made to hold.",
                            floatValue(battery.getLifeState() / 100.0f)));
        out.push_back(MetricFamily{"vardle_battery_cycles",
                                   MetricFamily::Type::Counter,
                                   "",
                                   "Charge cycles the battery has been through.",
                                   {{{}, static_cast<double>(battery.getBatteryCyclesCount())}}});
        // The power status the battery alert goes by: it warns only while discharging.
        bool discharging = battery.getBatteryStatus() == vardBattery::kOnBattery;
        out.push_back(gauge("vardle_battery_discharging", "",
                            "1 while the machine runs on its battery, 0 on external power.",
                            discharging ? 1 : 0));
        // Only while discharging with an estimate: a time to empty of 0 would look like one.
        if (discharging && battery.getBatteryTime() > 0)
            out.push_back(gauge("vardle_battery_time_to_empty_seconds", "seconds",
                                "The time the battery lasts at the present rate.",
                                static_cast<double>(battery.getBatteryTime())));
    }
    MetricFamily devices{"vardle_input_device_charge_ratio",
                         MetricFamily::Type::Gauge,
                         "ratio",
                         "The charge of a wireless mouse or keyboard, 0 to 1.",
                         {}};
    // A charge of 0 stands for no usable reading and -1 for a failed lookup, so neither makes a
    // sample; 45 gives 0.45.
    for (auto [device, charge] :
         {std::pair{"mouse", battery.getMouseCharge()}, {"keyboard", battery.getKeyboardCharge()}})
        if (charge > 0)
            devices.samples.push_back({{{"device", device}}, floatValue(charge / 100.0f)});
    // Added even without samples, so the family is there whether or not a device reports.
    out.push_back(std::move(devices));
}

}  // namespace vardle
