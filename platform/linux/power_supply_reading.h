// What the machine's power supplies say, from UPower or from sysfs, and how it becomes the
// registry's smart-battery and input-device entries and the power-source list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device_registry.h"
#include "platform/power_sources.h"

namespace vardle::linux_source {

// UPower's device states, in its numbering.
enum class SupplyState {
    Unknown = 0,
    Charging = 1,
    Discharging = 2,
    Empty = 3,
    Full = 4,
    PendingCharge = 5,
    PendingDischarge = 6,
};

// One battery of the machine itself (not a device's).
struct BatteryReading {
    double energyWh = 0;
    double energyFullWh = 0;
    double energyFullDesignWh = 0;
    double energyRateW = 0;  // the magnitude, whichever way energy flows
    double percentage = 0;   // what the gauge says, for supplies without energy figures
    double voltageV = 0;
    SupplyState state = SupplyState::Unknown;
    int64_t timeToEmpty = 0;  // seconds; 0 when there is no estimate
    int64_t timeToFull = 0;
    std::optional<uint32_t> cycleCount;
};

enum class InputKind { Mouse, Keyboard };

struct InputDeviceReading {
    InputKind kind = InputKind::Mouse;
    std::optional<double> percentage;
};

struct PowerReading {
    std::vector<BatteryReading> batteries;
    std::vector<InputDeviceReading> inputs;
    bool externalPower = false;
};

// The power-source name of the machine's batteries taken together.
inline constexpr const char* kBatterySourceName = "InternalBattery-0";

// The batteries as one smart-battery entry; nullopt without a battery.
std::optional<RegistryEntry> smartBatteryEntry(const PowerReading& r);
// The same as a list of entries: none without a battery.
std::vector<RegistryEntry> smartBatteryEntries(const PowerReading& r);
// The batteries as one power source; nullopt without a battery.
std::optional<PowerSourceDescription> batteryPowerSource(const PowerReading& r);
// One entry per mouse or keyboard, with its class of device and its charge.
std::vector<RegistryEntry> inputDeviceEntries(const PowerReading& r);

// A state name as sysfs writes it ("Charging", "Not charging", ...).
SupplyState supplyStateFromName(std::string_view status);
// A state number as UPower sends it; Unknown for numbers it doesn't define.
SupplyState supplyStateFromNumber(uint32_t n);

}  // namespace vardle::linux_source
