#include "platform/linux/power_supply_reading.h"

#include <cassert>
#include <cmath>

#include "platform/registry_names.h"

namespace vardle::linux_source {

namespace {

constexpr int64_t kKeyboardClass = 9536;
constexpr int64_t kMouseClass = 9600;

// A non-negative figure rounded to an integer the registry can hold.
int64_t rounded(double v) {
    if (!std::isfinite(v) || v <= 0) return 0;
    if (v > 4e12) return 4000000000000;
    return static_cast<int64_t>(std::llround(v));
}

bool charging(SupplyState s) {
    return s == SupplyState::Charging;
}
bool discharging(SupplyState s) {
    return s == SupplyState::Discharging;
}
// Full, or held where it is on external power (charge thresholds): nothing to wait for.
bool settled(SupplyState s) {
    return s == SupplyState::Full || s == SupplyState::PendingCharge ||
           s == SupplyState::PendingDischarge;
}

struct Combined {
    double energy = 0, full = 0, design = 0, rate = 0, percentSum = 0, voltage = 0;
    bool anyCharging = false, anyDischarging = false, anySettled = false;
    int64_t toEmpty = 0, toFull = 0;  // seconds; 0 without an estimate
};

Combined combine(const std::vector<BatteryReading>& batteries) {
    Combined c;
    int64_t ownEmpty = 0, ownFull = 0;
    for (auto& b : batteries) {
        c.energy += b.energyWh;
        c.full += b.energyFullWh;
        c.design += b.energyFullDesignWh;
        c.rate += b.energyRateW;
        c.percentSum += b.percentage;
        if (c.voltage <= 0) c.voltage = b.voltageV;
        c.anyCharging |= charging(b.state);
        c.anyDischarging |= discharging(b.state);
        c.anySettled |= settled(b.state);
        if (b.timeToEmpty > 0) ownEmpty += b.timeToEmpty;
        if (b.timeToFull > 0) ownFull += b.timeToFull;
    }
    // One battery keeps its own estimates. Several drain or fill one after the other at the
    // machine's rate, so their energies over that rate give the time; without a rate, the
    // sum of their own estimates.
    if (batteries.size() > 1 && c.rate > 0 && std::isfinite(c.energy / c.rate)) {
        c.toEmpty = rounded(c.energy / c.rate * 3600);
        c.toFull = c.full > c.energy ? rounded((c.full - c.energy) / c.rate * 3600) : 0;
    } else {
        c.toEmpty = ownEmpty;
        c.toFull = ownFull;
    }
    return c;
}

// The smart battery's keys, with a cycle count and without, made once: an entry is a copy of
// one (copying a tree costs less than building it) whose values are then set.
const RegistryProperties& smartBatteryKeys(bool withCycles) {
    auto make = [](bool cycles) {
        RegistryProperties p;
        for (const char* key :
             {registry::kAvgTimeToEmpty, registry::kAvgTimeToFull, registry::kCurrentCapacity,
              registry::kDesignCapacity, registry::kExternalConnected, registry::kFullyCharged,
              registry::kIsCharging, registry::kMaxCapacity, registry::kVoltage})
            p.emplace(key, int64_t{0});
        if (cycles) p.emplace(registry::kCycleCount, int64_t{0});
        return p;
    };
    static const RegistryProperties with = make(true), without = make(false);
    return withCycles ? with : without;
}

}  // namespace

SupplyState supplyStateFromName(std::string_view status) {
    if (status == "Charging") return SupplyState::Charging;
    if (status == "Discharging") return SupplyState::Discharging;
    if (status == "Full") return SupplyState::Full;
    if (status == "Not charging") return SupplyState::PendingCharge;
    if (status == "Empty") return SupplyState::Empty;
    return SupplyState::Unknown;
}

SupplyState supplyStateFromNumber(uint32_t n) {
    return n <= 6 ? static_cast<SupplyState>(n) : SupplyState::Unknown;
}

std::optional<RegistryEntry> smartBatteryEntry(const PowerReading& r) {
    if (r.batteries.empty()) return std::nullopt;
    Combined c = combine(r.batteries);
    int64_t current, max, design;
    if (c.full > 0) {
        // Capacities in mWh, as the smart battery gives them.
        current = rounded(c.energy * 1000);
        max = rounded(c.full * 1000);
        design = rounded(c.design * 1000);
    } else {
        // A gauge without energy figures: the charge in hundredths of a percent, no design.
        current = rounded(c.percentSum / static_cast<double>(r.batteries.size()) * 100);
        max = 10000;
        design = 0;
    }
    uint64_t cycles = 0, withCycles = 0;
    for (auto& b : r.batteries) {
        if (b.cycleCount) {
            cycles += *b.cycleCount;
            ++withCycles;
        }
    }
    bool fully = !c.anyCharging && !c.anyDischarging && c.anySettled;
    // Set in the keys' order, which is the copy's.
    RegistryProperties p = smartBatteryKeys(withCycles > 0);
    auto next = p.begin();
    auto set = [&]([[maybe_unused]] const char* key, auto v) {
        assert(next != p.end() && next->first == key);
        (next++)->second = v;
    };
    set(registry::kAvgTimeToEmpty, c.toEmpty / 60);
    set(registry::kAvgTimeToFull, c.toFull / 60);
    set(registry::kCurrentCapacity, current);
    if (withCycles) set(registry::kCycleCount, static_cast<int64_t>(cycles / withCycles));
    set(registry::kDesignCapacity, design);
    set(registry::kExternalConnected, r.externalPower);
    set(registry::kFullyCharged, fully);
    set(registry::kIsCharging, c.anyCharging);
    set(registry::kMaxCapacity, max);
    set(registry::kVoltage, rounded(c.voltage * 1000));
    assert(next == p.end());
    return RegistryEntry{registry::kSmartBatteryClass, std::move(p), nullptr};
}

std::vector<RegistryEntry> smartBatteryEntries(const PowerReading& r) {
    std::vector<RegistryEntry> entries;
    if (auto e = smartBatteryEntry(r)) entries.push_back(std::move(*e));
    return entries;
}

std::optional<PowerSourceDescription> batteryPowerSource(const PowerReading& r) {
    if (r.batteries.empty()) return std::nullopt;
    Combined c = combine(r.batteries);
    PowerSourceDescription d;
    d.name = kBatterySourceName;
    // Minutes; -1 only while charging or discharging without an estimate yet.
    if (c.anyCharging) {
        d.timeToEmpty = 0;
        d.timeToFullCharge = c.toFull > 0 ? c.toFull / 60 : -1;
    } else if (c.anyDischarging) {
        d.timeToEmpty = c.toEmpty > 0 ? c.toEmpty / 60 : -1;
        d.timeToFullCharge = 0;
    } else {
        d.timeToEmpty = 0;
        d.timeToFullCharge = 0;
    }
    return d;
}

std::vector<RegistryEntry> inputDeviceEntries(const PowerReading& r) {
    std::vector<RegistryEntry> entries;
    entries.reserve(r.inputs.size());
    for (auto& in : r.inputs) {
        RegistryProperties p;
        if (in.percentage && std::isfinite(*in.percentage))
            p.emplace_hint(p.end(), registry::kBatteryPercent, *in.percentage);
        p.emplace_hint(p.end(), registry::kClassOfDevice,
                       in.kind == InputKind::Mouse ? kMouseClass : kKeyboardClass);
        entries.push_back({registry::kBluetoothInputName, std::move(p), nullptr});
    }
    return entries;
}

}  // namespace vardle::linux_source
