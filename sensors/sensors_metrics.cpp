#include "sensors/sensors_metrics.h"

#include <map>

#include "core/vardle_core.h"
#include "sensors/vard_sensors.h"

namespace vardle {

namespace {

const char* placeName(int16_t code) {
    switch (code) {
        case vardSensors::kProcessorA:
            return "processor_a";
        case vardSensors::kProcessorB:
            return "processor_b";
        case vardSensors::kDrive:
            return "drive";
        default:
            return "battery";
    }
}

// One sample per reading, and one per place where a reading fills several (one figure the
// panel shows as processor A and B). Two readings a source names alike are told apart by a
// count, as two series of one name and labels would make the whole scrape invalid.
void addReading(MetricFamily& f, std::map<std::pair<std::string, std::string>, int>& seen,
                const SensorReading& r) {
    std::string sensor = r.sensor;
    if (int n = ++seen[{r.chip, r.sensor}]; n > 1) sensor += "_" + std::to_string(n);
    if (r.places.empty()) {
        f.samples.push_back({{{"chip", r.chip}, {"sensor", sensor}}, r.value});
        return;
    }
    for (int16_t place : r.places)
        f.samples.push_back(
            {{{"chip", r.chip}, {"sensor", sensor}, {"place", placeName(place)}}, r.value});
}

}  // namespace

void sensorsMetrics(vardleCore& core, Metrics& out) {
    vardSensors& sensors = core.sensors();
    // In the panel's order: the controller's fans, then every temperature source, whose
    // registry fans come last and are what the panel shows when there are any.
    sensors.updateCpuFanSpeed();
    sensors.updateSensors(false);
    MetricFamily temperatures{"vardle_hwmon_temp_celsius",
                              MetricFamily::Type::Gauge,
                              "celsius",
                              "Temperatures by chip and sensor; the panel's places also by place.",
                              {}};
    MetricFamily fans{"vardle_hwmon_fan_rpm",
                      MetricFamily::Type::Gauge,
                      "",
                      "Fan speeds in revolutions a minute, by chip and sensor.",
                      {}};
    std::map<std::pair<std::string, std::string>, int> seen;
    for (const SensorReading& r : sensors.fanReadings()) addReading(fans, seen, r);
    for (const SensorReading& r : sensors.sensorReadings())
        addReading(r.kind == SensorReading::Kind::Fan ? fans : temperatures, seen, r);
    out.push_back(std::move(temperatures));
    out.push_back(std::move(fans));
}

}  // namespace vardle
