#include "sensors/sensors_metrics.h"

#include "core/vardle_core.h"
#include "sensors/vard_sensors.h"

namespace vardle {

void sensorsMetrics(vardleCore& core, Metrics& out) {
    vardSensors& sensors = core.sensors();
    sensors.updateSensors(false);
    MetricFamily temperatures{"vardle_temperature_celsius",
                              MetricFamily::Type::Gauge,
                              "celsius",
                              "Temperatures by place, in degrees Celsius.",
                              {}};
    // A place without a reading (0) gives no sample.
    for (auto [place, value] : {std::pair{"processor_a", sensors.getSensorsTemperatureForCPU(0)},
                                {"processor_b", sensors.getSensorsTemperatureForCPU(1)},
                                {"drive", sensors.getSensorsDriveTemperature()},
                                {"battery", sensors.getSensorsBatteryTemperature()}})
        if (value > 0) temperatures.samples.push_back({{{"place", place}}, floatValue(value)});
    out.push_back(std::move(temperatures));
    // A machine without fans reads 0, which is no speed.
    if (sensors.updateCpuFanSpeed() && sensors.getCPUFanSpeed() > 0)
        out.push_back(gauge("vardle_fan_rpm", "",
                            "The processor fan's speed in revolutions a minute.",
                            static_cast<double>(sensors.getCPUFanSpeed())));
}

}  // namespace vardle
