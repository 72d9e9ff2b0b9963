#include "sensors/vard_sensors.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/registry_names.h"
#include "sensors/smc.h"

namespace vardle {

namespace {

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool beginsWith(const std::string& s, std::string_view p) {
    return s.compare(0, p.size(), p) == 0;
}

bool endsWith(const std::string& s, std::string_view p) {
    return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

bool contains(const std::string& s, std::string_view p) {
    return s.find(p) != std::string::npos;
}

const std::string* textProperty(const RegistryProperties& p, const char* key) {
    auto it = p.find(key);
    if (it == p.end()) return nullptr;
    return std::get_if<std::string>(&it->second);
}

// A number property as the registry's 64-bit integer; decimals are truncated.
std::optional<int64_t> numberProperty(const RegistryProperties& p, const char* key) {
    auto it = p.find(key);
    if (it == p.end()) return std::nullopt;
    if (auto* i = std::get_if<int64_t>(&it->second)) return *i;
    if (auto* d = std::get_if<double>(&it->second)) {
        if (!std::isfinite(*d)) return std::nullopt;
        if (*d >= 9.2e18 || *d <= -9.2e18) return std::nullopt;
        return static_cast<int64_t>(*d);
    }
    return std::nullopt;
}

// Rounds to the nearest integer, halves away from zero.
float roundedSlot(double v) {
    return static_cast<float>(std::round(v));
}

}  // namespace

vardSensors::vardSensors(ControllerKeys& controller, DeviceRegistry& registry, KernelValues& kernel)
    : controller_(controller), registry_(registry), kernel_(kernel) {
    installSMCConnection();
}

vardSensors::~vardSensors() {
    if (holdsConnection) releaseSMCConnection(controller_);
}

bool vardSensors::installSMCConnection() {
    if (holdsConnection) return true;
    holdsConnection = acquireSMCConnection(controller_);
    return holdsConnection;
}

bool vardSensors::updateCpuFanSpeed() {
    if (smcConnection() == 0) return false;
    uint32_t fans = smcFanCount(controller_);
    if (fans == 0) return true;
    uint32_t best = 0;
    for (uint32_t i = 0; i < fans; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "F%uAc", i);  // from F10Ac on the key is "F10A"
        SMCReading r;
        smc_get_value(controller_, key, r);
        float s = smcFanSpeed(r);
        // A value beyond 32 bits is no speed (only an odd key size gives one).
        if (s > static_cast<float>(best) && s < 4294967296.0f) best = static_cast<uint32_t>(s);
    }
    if (best > 0) cpuFanSpeed = best;
    return true;
}

void vardSensors::clearArray() {
    sensorsArray.fill(0);
}

float vardSensors::getSensorsTemperatureForCPU(int32_t index) const {
    if (index == 0) return sensorsArray[0];
    if (index == 1) return sensorsArray[1];
    return 0;
}

uint32_t vardSensors::updateSensors(bool processorsOnly) {
    if (mayUseAppleCpuThermo && !tryAppleCPUThermoFunction()) mayUseAppleCpuThermo = false;
    if (smcConnection() != 0) readSMCTemperatures();
    registryPass(processorsOnly);
    return sensorsCount;
}

bool vardSensors::tryAppleCPUThermoFunction() {
    bool found = false;
    for (auto& entry : registry_.matchingServices("AppleCPUThermo")) {
        if (!entry.properties) continue;
        auto v = numberProperty(*entry.properties, "temperature");
        if (!v) continue;
        // Read as a signed 32-bit integer carrying 8 fractional bits.
        int32_t t = static_cast<int32_t>(static_cast<uint32_t>(*v));
        slot(kProcessorA) = slot(kProcessorB) = static_cast<float>(t / 256);
        if (t != 0) found = true;
    }
    return found;
}

int32_t vardSensors::tryThermalModule() {
    auto value = kernel_.cpuTemperature();
    // A value of no bytes has no first byte to read.
    if (!value || value->empty()) return -1;
    return (*value)[0];
}

void vardSensors::readSMCTemperatures() {
    SMCReading r;
    smc_get_value(controller_, "TN0P", r);
    float a = smcTemperature(r);
    smc_get_value(controller_, "TN1P", r);
    float b = smcTemperature(r);
    smc_get_value(controller_, "TC0D", r);
    float c = smcTemperature(r);
    if (b > 5) {
        double d = static_cast<double>(a) - static_cast<double>(b);
        slot(kProcessorB) = roundedSlot(static_cast<double>(c) + 0.5 * d + 0.5);
        slot(kProcessorA) = roundedSlot(static_cast<double>(c) - 0.5 * d - 0.5);
    } else if (c > 10) {
        slot(kProcessorA) = a;
        slot(kProcessorB) = c;
    } else {
        int32_t t = tryThermalModule();
        slot(kProcessorA) = slot(kProcessorB) = t < 0 ? 0.0f : static_cast<float>(t);
    }
}

void vardSensors::registryPass(bool processorsOnly) {
    size_t k = 0;
    bool diodeSeen = false;
    for (auto& entry : registry_.matchingServices(registry::kSensorClass)) {
        // The table is full: the rest of the registry's sensors are not used in this pass.
        if (k == kTableRows) break;
        if (!entry.properties) continue;
        const RegistryProperties& p = *entry.properties;
        const std::string* type = textProperty(p, registry::kSensorType);
        const std::string* location = textProperty(p, registry::kSensorLocation);
        auto current = numberProperty(p, registry::kSensorCurrentValue);
        if (!type || !location || !current) continue;

        SensorsArray& row = SensorsData[k];
        if (*type == registry::kTemperatureSensor) {
            row.divideBy = 65536;
            row.type = 1;
        } else if (*type == "temp" || *type == "adc") {
            row.divideBy = 10;
            row.type = 1;
        } else if (*type == registry::kFanSensor) {
            row.divideBy = 65536;
            row.type = 2;
        } else {
            continue;
        }
        row.location = kNoLocation;

        std::string l = upper(*location);
        if (endsWith(l, "AD1")) {
            row.location = beginsWith(l, "CPU A") ? kProcessorA : kProcessorB;
            diodeSeen = true;
        } else if (endsWith(l, "DIODE TEMP")) {
            if (beginsWith(l, "CPU A0")) row.location = kProcessorA;
            if (beginsWith(l, "CPU A1")) row.location = kProcessorB;
            row.divideBy = 65536;
            diodeSeen = true;
        }
        if (contains(l, "CPU") && !contains(l, "INTREPID") && !diodeSeen)
            row.location = kProcessorA;
        if (!processorsOnly) {
            if (contains(l, "DRIVE") || contains(l, "HDD")) row.location = kDrive;
            if (contains(l, "BATTERY")) row.location = kBattery;
            if (beginsWith(l, "REAR") && row.type == 2) {
                double rpm = static_cast<double>(static_cast<uint32_t>(*current)) /
                             static_cast<double>(row.divideBy);
                cpuFanSpeed = static_cast<uint32_t>(rpm);
                continue;
            }
        }
        if (row.location != kNoLocation) {
            slot(row.location) =
                static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(*current))) /
                row.divideBy;
            ++k;
        }
    }
    sensorsCount = static_cast<uint32_t>(k);
}

}  // namespace vardle
