#include "battery/vard_battery.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/registry_names.h"
#include "platform/registry_values.h"

namespace vardle {

namespace {

// Bluetooth classes of device.
constexpr int64_t kKeyboardClass = 9536;  // 0x2540
constexpr int64_t kMouseClass = 9600;     // 0x2580

// Flags of an older battery.
constexpr uint32_t kExternalPowerFlag = 1;
constexpr uint32_t kChargingFlag = 2;
constexpr uint32_t kInstalledFlag = 4;

// A share in percent in 32-bit floats, in one of the two orders the readings use: the charge
// divides first (num / den x 100), the health multiplies first (num x 100 / den); the two
// differ in the last bits (150 of 1000: 15.000000953674316 against 15). A zero divisor stands
// for a capacity too small to state: anything held against it reads full (100), nothing held
// reads 0, which the limits then show as 1. So the result is never NaN or infinite.
float chargePercent(float num, float den) {
    if (den == 0) return num > 0 ? 100.0f : 0.0f;
    return num / den * 100.0f;
}
float healthPercent(float num, float den) {
    if (den == 0) return num > 0 ? 100.0f : 0.0f;
    return num * 100.0f / den;
}

// Charge and health after a successful refresh lie between 1 and 100.
float limited(float percent) {
    if (percent > 99.9f) return 100.0f;
    if (percent < 0.5f) return 1.0f;
    return percent;
}

}  // namespace

vardBattery::vardBattery(DeviceRegistry& registry, PowerSources& powerSources, Clock& clock)
    : registry_(registry), powerSources_(powerSources), clock_(clock) {
    // The creation time in whole seconds, as time() gives it.
    double now = clock_.now();
    lastUpdateTime = std::isfinite(now) ? std::floor(now) : 0;
}

int32_t vardBattery::getBatteryTime() const {
    double sum = 0;
    int count = 0;
    for (double t : batteryTime) {
        if (t != 0) {
            sum += t;
            ++count;
        }
    }
    if (count == 0) return 0;
    double mean = sum / count;
    // An estimate over a long wait can exceed what 32 bits hold; it then reads as the
    // largest time rather than a wrapped one.
    constexpr double lo = std::numeric_limits<int32_t>::min();
    constexpr double hi = std::numeric_limits<int32_t>::max();
    if (std::isnan(mean)) return 0;
    return static_cast<int32_t>(std::clamp(mean, lo, hi));
}

bool vardBattery::updateHIDCharges() {
    bluetoothPass();
    cordlessPass("com_Logitech_HIKeyboard", appleKeyboardCharge);
    cordlessPass("com_Logitech_HIPointing", appleMouseCharge);
    return true;
}

void vardBattery::bluetoothPass() {
    auto found = registry_.lookupNamed({registry::kBluetoothInputName, "AppleBluetoothHIDMouse"});
    if (!found) {
        appleMouseCharge = -1;
        appleKeyboardCharge = -1;
        return;
    }
    appleMouseCharge = 0;
    appleKeyboardCharge = 0;
    for (auto& entry : *found) {
        if (!entry.properties) continue;
        const RegistryProperties& p = *entry.properties;
        int64_t deviceClass = registryInteger(p, registry::kClassOfDevice);
        auto percent = registryNumber(p, registry::kBatteryPercent);
        if (percent && *percent == 0) continue;
        float charge = percent ? static_cast<float>(*percent) : 5.0f;
        if (deviceClass == kKeyboardClass) appleKeyboardCharge = charge;
        if (deviceClass == kMouseClass) appleMouseCharge = charge;
    }
}

void vardBattery::cordlessPass(const char* className, float& charge) {
    auto found = registry_.lookup(className);
    if (!found) {
        charge = -1;
        return;
    }
    for (auto& entry : *found) {
        // A Bluetooth charge wins, and among these devices the first positive one.
        if (charge > 0) continue;
        if (!entry.properties || !entry.parent || !entry.parent->properties) continue;
        const RegistryProperties& parent = *entry.parent->properties;
        const RegistryProperties* status = registryDictionary(parent, "fCordlessStatus");
        if (!registryBool(parent, "fIsCordless") || !status) continue;
        int64_t subproduct = registryInteger(*entry.properties, "fSubproductID");
        int64_t level = registryInteger(*status, "battery level");
        // Levels count in tenths on two models and in fifths on the others.
        int64_t scale = subproduct == 73 || subproduct == 89 ? 10 : 20;
        charge = static_cast<float>(static_cast<double>(level) * static_cast<double>(scale));
        if (level == 0) {
            float condition =
                static_cast<float>(registryNumber(*status, "battery condition").value_or(0));
            float mileage =
                static_cast<float>(registryNumber(*status, "battery mileage").value_or(0));
            if (condition != 0 && mileage != 0) charge = mileage * 100.0f / condition;
        }
    }
}

bool vardBattery::updateBattery() {
    updateHIDCharges();
    if (powerStatus == kNoBattery) return false;

    // The first service found is the battery: a smart battery, else either older kind.
    std::optional<RegistryEntry> service;
    Kind kind = Kind::Smart;
    struct Step {
        Kind kind;
        bool byName;
        const char* name;
    };
    for (const Step& step : {Step{Kind::Smart, false, registry::kSmartBatteryClass},
                             Step{Kind::Older, false, registry::kPowerUnitSourceClass},
                             Step{Kind::Older, true, registry::kRootDomainName}}) {
        auto found = step.byName ? registry_.lookupNamed({step.name}) : registry_.lookup(step.name);
        // A registry that can't answer now is asked again at the next refresh.
        if (!found) return false;
        if (!found->empty()) {
            service = std::move(found->front());
            kind = step.kind;
            break;
        }
    }
    if (!service || !service->properties) {
        powerStatus = kNoBattery;
        return false;
    }
    const RegistryProperties& p = *service->properties;

    float charge = 0;
    float health = 0;
    uint32_t cycles = 0;
    if (kind == Kind::Smart) {
        uint32_t cur = registryUInt32(p, registry::kCurrentCapacity);
        uint32_t max = registryUInt32(p, registry::kMaxCapacity);
        uint32_t design = registryUInt32(p, registry::kDesignCapacity);
        cycles = registryUInt32(p, registry::kCycleCount);
        voltage = static_cast<float>(registryInteger(p, registry::kVoltage)) / 1000.0f;
        if (registryBool(p, registry::kFullyCharged) &&
            registryBool(p, registry::kExternalConnected)) {
            powerStatus = kExternalPower;
        } else {
            bool charging = registryBool(p, registry::kIsCharging);
            powerStatus = charging ? kCharging : kOnBattery;
            double minutes =
                registryNumber(p, charging ? registry::kAvgTimeToFull : registry::kAvgTimeToEmpty)
                    .value_or(0);
            // The average times are minutes of 60 seconds.
            batteryTime.fill(std::isfinite(minutes) ? minutes * 60 : 0);
        }
        charge = chargePercent(static_cast<float>(cur), static_cast<float>(max));
        health = healthPercent(static_cast<float>(max), static_cast<float>(design));
    } else {
        std::vector<RegistryValue> legacy;
        const std::vector<RegistryValue>* list = nullptr;
        if (auto* it = registryProperty(p, "LegacyBatteryInfo")) {
            legacy.push_back(*it);
            list = &legacy;
        } else {
            list = registryList(p, "IOBatteryInfo");
        }
        if (!list || list->empty()) {
            powerStatus = kNoBattery;
            return false;
        }
        uint32_t sumCur = 0, sumCap = 0, sumMax = 0, sumCycles = 0, flags = 0;
        const RegistryProperties none;
        for (auto& item : *list) {
            auto* d = std::get_if<RegistryDictionary>(&item);
            const RegistryProperties& b = d && d->values ? *d->values : none;
            sumCur += registryUInt32(b, "Current");
            sumCap += registryUInt32(b, "Capacity");
            sumMax += registryUInt32(b, "AbsoluteMaxCapacity");
            sumCycles += registryUInt32(b, "Cycle Count");
            flags |= registryUInt32(b, "Flags");
            voltage = static_cast<float>(registryInteger(b, "Voltage")) / 1000.0f;
        }
        if (flags & kInstalledFlag) {
            powerStatus = flags & kChargingFlag        ? kCharging
                          : flags & kExternalPowerFlag ? kExternalPower
                                                       : kOnBattery;
        } else {
            powerStatus = kExternalPower;
        }
        charge = chargePercent(static_cast<float>(sumCur), static_cast<float>(sumCap));
        health = healthPercent(static_cast<float>(sumCap), static_cast<float>(sumMax));
        cycles = sumCycles / static_cast<uint32_t>(list->size());
    }

    percentage = limited(charge);
    lifeState = limited(health);

    auto t = systemTime();
    if (t) batteryTime.fill(*t);
    bool systemGaveTime = t && *t != 0;
    if (kind == Kind::Older && !systemGaveTime) estimateTime();
    cyclesCount = cycles;
    return true;
}

std::optional<double> vardBattery::systemTime() {
    int64_t toEmpty = -1, toFull = -1;
    auto sources = powerSources_.powerSources();
    if (sources) {
        for (auto& source : *sources) {
            if (!source) continue;
            toEmpty = source->timeToEmpty;
            toFull = source->timeToFullCharge;
            if (source->name.find("Battery") != std::string::npos) break;
        }
    }
    if (toEmpty == -1 || toFull == -1) return std::nullopt;
    if (toEmpty != 0) return static_cast<double>(toEmpty) * 60;
    if (toFull != 0) return static_cast<double>(toFull) * 60;
    return 0.0;
}

void vardBattery::estimateTime() {
    float diff = percentage - lastPercentage;
    if (!(diff >= 0.15f || diff <= -0.15f) || powerStatus == kExternalPower) return;
    double now = inMilliseconds(clock_.now());
    double elapsed = now - lastUpdateTime;
    lastUpdateTime = now;
    float remaining = powerStatus == kCharging ? 100.0f - percentage : percentage;
    batteryTime[0] = batteryTime[1];
    batteryTime[1] = batteryTime[2];
    batteryTime[2] =
        std::fabs(static_cast<double>(remaining) * elapsed / static_cast<double>(diff));
    lastPercentage = percentage;
}

}  // namespace vardle
