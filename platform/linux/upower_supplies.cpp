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

// UPower lists a few devices; one that lists more is not kept past this many.
constexpr size_t kMaxDevices = 64;

PowerSupplies::PowerSupplies(std::string sysRoot, int timeoutMs)
    : upower_(G_BUS_TYPE_SYSTEM, "org.freedesktop.UPower", timeoutMs),
      signals_(g_main_context_new()),
      sysfs_(std::move(sysRoot)) {}

PowerSupplies::~PowerSupplies() {
    if (subscription_) upower_.unsubscribe(subscription_);
    while (g_main_context_iteration(signals_, FALSE)) {
    }
    g_main_context_unref(signals_);
}

void PowerSupplies::subscribe() {
    if (subscription_) return;
    // The owner is watched on the default context (hasOwner came first); only the property
    // signals are delivered to the reading's own.
    g_main_context_push_thread_default(signals_);
    subscription_ = upower_.subscribe("org.freedesktop.DBus.Properties", "PropertiesChanged", "",
                                      [this](const std::string& path, const std::string&,
                                             GVariant* params) { changed(path, params); });
    g_main_context_pop_thread_default(signals_);
}

void PowerSupplies::changed(const std::string& path, GVariant* params) {
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(sa{sv}as)"))) return;
    const gchar* interface = nullptr;
    GVariant* values = nullptr;
    GVariant* invalidated = nullptr;
    g_variant_get(params, "(&s@a{sv}@as)", &interface, &values, &invalidated);
    VariantPtr ownValues(values), ownInvalidated(invalidated);
    bool dropped = g_variant_n_children(invalidated) > 0;
    if (path == kPath && g_strcmp0(interface, kInterface) == 0) {
        gboolean on = FALSE;
        if (g_variant_lookup(values, "OnBattery", "b", &on)) onBattery_ = on;
        if (dropped) onBattery_.reset();  // asked again at the next reading
        return;
    }
    if (g_strcmp0(interface, kDevice) != 0) return;
    auto it = devices_.find(path);
    if (it == devices_.end()) return;  // not listed yet: its properties are asked then
    if (dropped) {
        devices_.erase(it);
        return;
    }
    GVariantDict* merged = g_variant_dict_new(it->second.get());
    GVariantIter iter;
    g_variant_iter_init(&iter, values);
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
        g_variant_dict_insert_value(merged, key, value);
        g_variant_unref(value);
    }
    it->second = VariantPtr(g_variant_ref_sink(g_variant_dict_end(merged)));
    g_variant_dict_unref(merged);
}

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
    subscribe();
    // A new owner is another UPower: nothing it said before stands.
    if (upower_.owner() != keptOwner_) {
        devices_.clear();
        onBattery_.reset();
        keptOwner_ = upower_.owner();
    }
    VariantPtr list = upower_.call(kPath, kInterface, "EnumerateDevices", nullptr, "(ao)");
    if (!list) return std::nullopt;
    // Every change UPower signalled before it answered is queued by now.
    while (g_main_context_iteration(signals_, FALSE)) {
    }
    if (!onBattery_) {
        VariantPtr onBattery = upower_.property(kPath, kInterface, "OnBattery");
        if (!onBattery || !g_variant_is_of_type(onBattery.get(), G_VARIANT_TYPE_BOOLEAN))
            return std::nullopt;
        onBattery_ = g_variant_get_boolean(onBattery.get());
    }
    PowerReading r;
    r.externalPower = !*onBattery_;

    GVariantIter* paths = nullptr;
    g_variant_get(list.get(), "(ao)", &paths);
    const gchar* path = nullptr;
    bool failed = false;
    std::map<std::string, VariantPtr> listed;
    while (!failed && listed.size() < kMaxDevices && g_variant_iter_loop(paths, "&o", &path)) {
        auto kept = devices_.find(path);
        VariantPtr d =
            kept != devices_.end() ? std::move(kept->second) : upower_.allProperties(path, kDevice);
        if (!d) {
            failed = true;
            break;
        }
        GVariant* dict = listed.emplace(path, std::move(d)).first->second.get();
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
    // Only the devices listed now are kept (a failed reading keeps the ones it got to).
    devices_ = std::move(listed);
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
