/*
 * Gathers processor, drive and battery temperatures into four slots, and a fan speed beside them.
 * A refresh through updateSensors runs the sources in a fixed order, AppleCPUThermo, then the
 * controller's keys, then the registry, and a later source overwrites the slots an earlier one
 * filled. Along the way note() records each reading and fill() remembers which reading last wrote
 * a slot, so the places can be attached once the sources are done. The controller's fans are read
 * separately by updateCpuFanSpeed, which shares cpuFanSpeed with the registry pass.
 */
#include "sensors/vard_sensors.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/registry_names.h"
#include "sensors/smc.h"

namespace vardle {

namespace {

std::string upper(std::string s) {
    // Changes ASCII letters only, so the result doesn't depend on the locale.
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool beginsWith(const std::string& s, std::string_view p) {
    return s.compare(0, p.size(), p) == 0;
}

bool endsWith(const std::string& s, std::string_view p) {
    // The size test must come first: with a shorter string the unsigned subtraction would wrap and
    // compare would throw.
    return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

bool contains(const std::string& s, std::string_view p) {
    return s.find(p) != std::string::npos;
}

// The pointer refers into the property map, so it is good only while that entry lives. It is null
// for a missing key and for a value that isn't text.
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
        // Converting a double outside the 64-bit range is undefined, so the limits sit just inside
        // 2^63, which is about 9.22e18.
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
    // The result is not needed here: without a connection the sampler still works from its other
    // sources.
    installSMCConnection();
}

vardSensors::~vardSensors() {
    if (holdsConnection) releaseSMCConnection(controller_);
}

bool vardSensors::installSMCConnection() {
    // A second acquire would count this sampler twice, while the destructor releases only once.
    if (holdsConnection) return true;
    holdsConnection = acquireSMCConnection(controller_);
    return holdsConnection;
}

// Returns an index rather than a pointer, because a later push_back may move the vector's
// elements.
size_t vardSensors::note(SensorReading::Kind kind, std::string chip, std::string sensor,
                         double value) {
    readings_.push_back({kind, std::move(chip), std::move(sensor), value, {}});
    return readings_.size() - 1;
}

// The code must be 1 to 4, as kNoLocation would index before the first slot. The reading is stored
// plus one so that 0 can mean no source: reading 0 for the drive sets slotSource_[2] to 1.
void vardSensors::fill(int16_t code, float value, size_t reading) {
    slot(code) = value;
    slotSource_[static_cast<size_t>(code - 1)] = reading + 1;
}

bool vardSensors::updateCpuFanSpeed() {
    fanReadings_.clear();
    if (smcConnection() == 0) return false;
    uint32_t fans = smcFanCount(controller_);
    if (fans == 0) return true;
    // The fastest fan wins. A fan that can't be read decodes to 0 and a negative speed is never
    // above best, so neither can be chosen.
    uint32_t best = 0;
    for (uint32_t i = 0; i < fans; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "F%uAc", i);  // from F10Ac on the key is "F10A"
        SMCReading r;
        smc_get_value(controller_, key, r);
        float s = smcFanSpeed(r);
        if (r.dataSize > 0)
            fanReadings_.push_back(
                {SensorReading::Kind::Fan, "applesmc", key, static_cast<double>(s), {}});
        // A value beyond 32 bits is no speed (only an odd key size gives one).
        if (s > static_cast<float>(best) && s < 4294967296.0f) best = static_cast<uint32_t>(s);
    }
    // With no positive speed found, cpuFanSpeed keeps what an earlier call or the registry pass
    // stored.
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
    readings_.clear();
    // Cleared together with readings_, since the entries are indexes into it. The slots themselves
    // are not cleared, so a place that no source fills keeps its last value.
    slotSource_.fill(0);
    // One pass without a non-zero reading turns this source off for the rest of the sampler's
    // life.
    if (mayUseAppleCpuThermo && !tryAppleCPUThermoFunction()) mayUseAppleCpuThermo = false;
    if (smcConnection() != 0) readSMCTemperatures();
    registryPass(processorsOnly);
    // Done last because only now is each slot's final writer known. One reading can hold two
    // places, as when a single kernel temperature fills both processors.
    for (size_t s = 0; s < slotSource_.size(); ++s)
        if (slotSource_[s])
            readings_[slotSource_[s] - 1].places.push_back(static_cast<int16_t>(s + 1));
    return sensorsCount;
}

bool vardSensors::tryAppleCPUThermoFunction() {
    bool found = false;
    for (auto& entry : registry_.matchingServices("AppleCPUThermo")) {
        if (!entry.properties) continue;
        auto v = numberProperty(*entry.properties, "temperature");
        if (!v) continue;
        // Read as a signed 32-bit integer carrying 8 fractional bits, which the division keeps.
        int32_t t = static_cast<int32_t>(static_cast<uint32_t>(*v));
        size_t reading = note(SensorReading::Kind::Temperature, "AppleCPUThermo", "temperature",
                              static_cast<double>(t) / 256.0);
        // The figure doesn't say which processor it belongs to, so it goes to both; with several
        // services the last one stays. A raw 12800 is 50 degrees.
        fill(kProcessorA, static_cast<float>(t) / 256.0f, reading);
        fill(kProcessorB, static_cast<float>(t) / 256.0f, reading);
        // A zero is stored as well, but it doesn't count as proof that the source works.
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

// Chooses one of three ways to fill the processor slots: a figure combined from all three keys
// when the second is above 5, the first and third keys as they are when the third is above 10, and
// otherwise the kernel's temperature.
void vardSensors::readSMCTemperatures() {
    SMCReading r;
    size_t keys[3] = {};
    float v[3] = {};
    const char* names[3] = {"TN0P", "TN1P", "TC0D"};
    for (int i = 0; i < 3; ++i) {
        smc_get_value(controller_, names[i], r);
        v[i] = smcTemperature(r);
        // SIZE_MAX marks a key that gave no data, since 0 is a valid index into readings_.
        keys[i] = r.dataSize > 0 ? note(SensorReading::Kind::Temperature, "applesmc", names[i],
                                        static_cast<double>(v[i]))
                                 : SIZE_MAX;
    }
    float a = v[0], b = v[1], c = v[2];
    if (b > 5) {
        // Half the difference of the first two keys is spread around the third. With 60, 50 and
        // 55, d is 10, so processor B gets 60.5 rounded to 61 and processor A gets 49.5 rounded to
        // 50.
        double d = static_cast<double>(a) - static_cast<double>(b);
        // Figures made from three keys: each its own reading, named after the place.
        float pb = roundedSlot(static_cast<double>(c) + 0.5 * d + 0.5);
        float pa = roundedSlot(static_cast<double>(c) - 0.5 * d - 0.5);
        fill(kProcessorB, pb,
             note(SensorReading::Kind::Temperature, "applesmc", "processor_b", pb));
        fill(kProcessorA, pa,
             note(SensorReading::Kind::Temperature, "applesmc", "processor_a", pa));
    } else if (c > 10) {
        // fill() needs a valid index, so a key that gave no data gets a reading here, with its
        // value of 0.
        auto reading = [&](int i) {
            return keys[i] != SIZE_MAX ? keys[i]
                                       : note(SensorReading::Kind::Temperature, "applesmc",
                                              names[i], static_cast<double>(v[i]));
        };
        fill(kProcessorA, a, reading(0));
        fill(kProcessorB, c, reading(2));
    } else {
        int32_t t = tryThermalModule();
        if (t < 0) {
            slot(kProcessorA) = slot(kProcessorB) = 0.0f;
        } else {
            size_t reading = note(SensorReading::Kind::Temperature, "kernel", "cpu_temperature",
                                  static_cast<double>(t));
            fill(kProcessorA, static_cast<float>(t), reading);
            fill(kProcessorB, static_cast<float>(t), reading);
        }
    }
}

void vardSensors::registryPass(bool processorsOnly) {
    // Counts the sensors that filled a slot. It is also the next free table row, so an entry that
    // fills none leaves its row to be reused by the next.
    size_t k = 0;
    // Stays set for the rest of the pass, so the order of the registry's entries matters: after a
    // diode, a sensor that merely mentions the CPU no longer takes processor A.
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
            // 16 fractional bits: a raw 3276800 is 50.
            row.divideBy = 65536;
            row.type = 1;
        } else if (*type == "temp" || *type == "adc") {
            // These types count in tenths: a raw 425 is 42.5.
            row.divideBy = 10;
            row.type = 1;
        } else if (*type == registry::kFanSensor) {
            row.divideBy = 65536;
            row.type = 2;
        } else {
            continue;
        }
        // A reused row may still hold the previous entry's code, so it is reset before the name is
        // matched.
        row.location = kNoLocation;
        // The reading as a scraper names it: the source's chip and sensor where it gives them,
        // its own decimal figure where it has one (not the fixed-point one cut down).
        const std::string* chip = textProperty(p, registry::kSensorChip);
        const std::string* name = textProperty(p, registry::kSensorName);
        auto decimal = p.find(registry::kSensorValue);
        double value =
            decimal != p.end() && std::holds_alternative<double>(decimal->second)
                ? std::get<double>(decimal->second)
                : static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(*current))) /
                      static_cast<double>(row.divideBy);
        // Noted before a place is looked for, so sensors that fill no slot, or that processorsOnly
        // leaves out, are still listed among the readings.
        size_t reading =
            note(row.type == 2 ? SensorReading::Kind::Fan : SensorReading::Kind::Temperature,
                 chip ? *chip : "registry", name ? *name : *location, value);

        // Upper case makes the matches below independent of how the registry spells the location.
        std::string l = upper(*location);
        if (endsWith(l, "AD1")) {
            row.location = beginsWith(l, "CPU A") ? kProcessorA : kProcessorB;
            diodeSeen = true;
        } else if (endsWith(l, "DIODE TEMP")) {
            if (beginsWith(l, "CPU A0")) row.location = kProcessorA;
            if (beginsWith(l, "CPU A1")) row.location = kProcessorB;
            // Diodes use 16 fractional bits whatever their type says, so a figure already noted
            // from the raw value is worked out again. A raw 3276800 of type "temp" was noted as
            // 327680 and becomes 50.
            row.divideBy = 65536;
            diodeSeen = true;
            if (decimal == p.end())
                readings_[reading].value =
                    static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(*current))) /
                    65536.0;
        }
        if (contains(l, "CPU") && !contains(l, "INTREPID") && !diodeSeen)
            row.location = kProcessorA;
        if (!processorsOnly) {
            // These tests run after the processor ones and replace their choice; a name matching
            // both drive and battery ends as the battery.
            if (contains(l, "DRIVE") || contains(l, "HDD")) row.location = kDrive;
            if (contains(l, "BATTERY")) row.location = kBattery;
            if (beginsWith(l, "REAR") && row.type == 2) {
                // The rear fan sets the speed directly and takes neither a slot nor a table row,
                // so it isn't in sensorsCount. A raw 78643200 is 1200 revolutions a minute.
                double rpm = static_cast<double>(static_cast<uint32_t>(*current)) /
                             static_cast<double>(row.divideBy);
                cpuFanSpeed = static_cast<uint32_t>(rpm);
                continue;
            }
        }
        if (row.location != kNoLocation) {
            // The low 32 bits are taken as signed, so temperatures below zero keep their sign.
            fill(row.location,
                 static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(*current))) /
                     row.divideBy,
                 reading);
            ++k;
        }
    }
    // Two sensors that wrote the same place both count, so this can be more than the four slots,
    // up to kTableRows.
    sensorsCount = static_cast<uint32_t>(k);
}

}  // namespace vardle
