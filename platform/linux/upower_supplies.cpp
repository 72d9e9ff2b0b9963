#include "platform/linux/upower_supplies.h"

#include <cmath>

namespace vardle::linux_source {

namespace {

constexpr const char* kPath = "/org/freedesktop/UPower";
constexpr const char* kInterface = "org.freedesktop.UPower";
constexpr const char* kDevice = "org.freedesktop.UPower.Device";
// One refresh of the battery asks three times within a few milliseconds; an answer kept
// this long serves them all and is fresh again at the page's next refresh.
constexpr int64_t kKeepMicroseconds = 200000;

// UPower's device kinds.
constexpr uint32_t kBatteryKind = 2;
constexpr uint32_t kMouseKind = 5;
constexpr uint32_t kKeyboardKind = 6;

double dictDouble(GVariant* dict, const char* key) {
    double v = 0;
    if (!g_variant_lookup(dict, key, "d", &v) || !std::isfinite(v)) return 0;
    return v;
}
bool dictBool(GVariant* dict, const char* key) {
    gboolean v = FALSE;
    return g_variant_lookup(dict, key, "b", &v) && v;
}
uint32_t dictUInt(GVariant* dict, const char* key) {
    guint32 v = 0;
    return g_variant_lookup(dict, key, "u", &v) ? v : 0;
}
int64_t dictSeconds(GVariant* dict, const char* key) {
    gint64 v = 0;
    return g_variant_lookup(dict, key, "x", &v) && v > 0 ? v : 0;
}

}  // namespace

PowerSupplies::PowerSupplies(std::string sysRoot, int timeoutMs)
    : upower_(G_BUS_TYPE_SYSTEM, "org.freedesktop.UPower", timeoutMs), sysfs_(std::move(sysRoot)) {}

std::optional<PowerReading> PowerSupplies::read() {
    int64_t now = g_get_monotonic_time();
    if (kept_ && now >= readAt_ && now - readAt_ < kKeepMicroseconds) return last_;
    // Nobody owning UPower's name is a machine without it: sysfs answers instead.
    last_ = upower_.hasOwner() ? readUPower() : sysfs_.read();
    kept_ = true;
    readAt_ = g_get_monotonic_time();
    return last_;
}

std::optional<PowerReading> PowerSupplies::readUPower() {
    VariantPtr list = upower_.call(kPath, kInterface, "EnumerateDevices", nullptr, "(ao)");
    if (!list) return std::nullopt;
    VariantPtr onBattery = upower_.property(kPath, kInterface, "OnBattery");
    if (!onBattery || !g_variant_is_of_type(onBattery.get(), G_VARIANT_TYPE_BOOLEAN))
        return std::nullopt;
    PowerReading r;
    r.externalPower = !g_variant_get_boolean(onBattery.get());

    GVariantIter* paths = nullptr;
    g_variant_get(list.get(), "(ao)", &paths);
    const gchar* path = nullptr;
    bool failed = false;
    while (!failed && g_variant_iter_loop(paths, "&o", &path)) {
        VariantPtr d = upower_.allProperties(path, kDevice);
        if (!d) {
            failed = true;
            break;
        }
        GVariant* dict = d.get();
        uint32_t kind = dictUInt(dict, "Type");
        if (kind == kBatteryKind) {
            // A mouse's battery has PowerSupply false: only the machine's own count here.
            if (!dictBool(dict, "PowerSupply") || !dictBool(dict, "IsPresent")) continue;
            BatteryReading b;
            b.energyWh = dictDouble(dict, "Energy");
            b.energyFullWh = dictDouble(dict, "EnergyFull");
            b.energyFullDesignWh = dictDouble(dict, "EnergyFullDesign");
            b.energyRateW = std::fabs(dictDouble(dict, "EnergyRate"));
            b.percentage = dictDouble(dict, "Percentage");
            b.voltageV = dictDouble(dict, "Voltage");
            b.state = supplyStateFromNumber(dictUInt(dict, "State"));
            b.timeToEmpty = dictSeconds(dict, "TimeToEmpty");
            b.timeToFull = dictSeconds(dict, "TimeToFull");
            gint32 cycles = -1;
            if (g_variant_lookup(dict, "ChargeCycles", "i", &cycles) && cycles >= 0)
                b.cycleCount = static_cast<uint32_t>(cycles);
            else
                b.cycleCount = sysfs_.cycleCount(dictString(dict, "NativePath"));
            r.batteries.push_back(b);
        } else if (kind == kMouseKind || kind == kKeyboardKind) {
            InputDeviceReading in;
            in.kind = kind == kMouseKind ? InputKind::Mouse : InputKind::Keyboard;
            double percent = 0;
            if (g_variant_lookup(dict, "Percentage", "d", &percent) && std::isfinite(percent))
                in.percentage = percent;
            r.inputs.push_back(in);
        }
    }
    g_variant_iter_free(paths);
    if (failed) return std::nullopt;
    return r;
}

RegistryLookup SupplyProvider::lookup() {
    auto r = s_.read();
    if (!r) return std::nullopt;
    return entries_(*r);
}

std::optional<std::vector<PowerSource>> SupplyPowerSources::powerSources() {
    auto r = s_.read();
    if (!r) return std::nullopt;
    std::vector<PowerSource> sources;
    if (auto d = batteryPowerSource(*r)) sources.emplace_back(std::move(*d));
    return sources;
}

}  // namespace vardle::linux_source
