#include "platform/linux/hwmon_sensors.h"

#include <algorithm>
#include <limits>

namespace vardle::linux_source {

namespace {

RegistryEntry sensor(const char* type, const char* location, int64_t value) {
    RegistryProperties p;
    p["type"] = std::string(type);
    p["location"] = std::string(location);
    p["current-value"] = value;
    return RegistryEntry{"IOHWSensor", std::move(p)};
}

// Millidegrees as degrees in 16.16 fixed point, kept within a signed 32-bit value.
int64_t fixedDegrees(int64_t millidegrees) {
    int64_t limit = int64_t{30000} * 1000;
    int64_t m = std::clamp(millidegrees, -limit, limit);
    return m * 65536 / 1000;
}

int64_t fixedRpm(int64_t rpm) {
    return std::clamp<int64_t>(rpm, 0, 65535) * 65536;
}

}  // namespace

std::vector<RegistryEntry> hwmonSensorEntries(const MachineTemperatures& t) {
    using Reading = MachineTemperatures::Reading;
    std::vector<RegistryEntry> entries;
    for (size_t i = 0; i < t.packages.size(); ++i) {
        const char* location = i == 0 ? "CPU A AD1" : i == 1 ? "CPU B AD1" : "PROCESSOR PACKAGE";
        entries.push_back(sensor("temperature", location, fixedDegrees(t.packages[i])));
    }
    for (auto kind : {Reading::Drive, Reading::Battery})
        for (auto& r : t.temperatures)
            if (r.kind == kind)
                entries.push_back(sensor("temperature",
                                         kind == Reading::Drive ? "INTERNAL DRIVE" : "BATTERY",
                                         fixedDegrees(r.millidegrees)));
    for (auto& f : t.fans)
        entries.push_back(
            sensor("fanspeed", f.main ? "REAR MAIN ENCLOSURE" : "ENCLOSURE FAN", fixedRpm(f.rpm)));
    for (auto& r : t.temperatures) {
        const char* location = r.kind == Reading::ProcessorOther ? "PROCESSOR CORE"
                               : r.kind == Reading::DriveOther   ? "STORAGE SENSOR"
                               : r.kind == Reading::Other        ? "SYSTEM SENSOR"
                                                                 : nullptr;
        if (location)
            entries.push_back(sensor("temperature", location, fixedDegrees(r.millidegrees)));
    }
    return entries;
}

std::vector<RegistryEntry> HwmonSensors::matchingServices() {
    return hwmonSensorEntries(sortTemperatures(readHwmonChips(sys_), readThermalZones(sys_)));
}

}  // namespace vardle::linux_source
