/*
 * Finds a Wi-Fi device through NetworkManager on the system bus, then reads and switches the
 * radio. available() has to run first: it stores the device's object path in device_, and while
 * that is empty attach() and setPower() return false and info() returns nullopt. Only the path is
 * kept between calls, so each info() asks the bus again.
 */
#include "platform/linux/networkmanager_card.h"

#include <algorithm>
#include <cmath>

namespace vardle::linux_source {

namespace {

constexpr const char* kPath = "/org/freedesktop/NetworkManager";
constexpr const char* kManager = "org.freedesktop.NetworkManager";
constexpr const char* kDevice = "org.freedesktop.NetworkManager.Device";
constexpr const char* kWireless = "org.freedesktop.NetworkManager.Device.Wireless";
constexpr const char* kAccessPoint = "org.freedesktop.NetworkManager.AccessPoint";
constexpr uint32_t kWifiDeviceType = 2;

// The lookup fails for a missing key and for a value of another type alike, so fallback covers
// both. info() thus takes a missing software switch as off, but a missing hardware switch as not
// blocking.
bool dictBool(GVariant* dict, const char* key, bool fallback) {
    gboolean v = FALSE;
    return g_variant_lookup(dict, key, "b", &v) ? v != FALSE : fallback;
}

}  // namespace

WirelessInfo qualityFromStrength(int strength) {
    // Strength 57 gives 91.2, rounded to 91 and split into 46 and 45; an odd sum leaves the extra
    // one in quality1. The clamp keeps each half within 0 to 80.
    int sum = static_cast<int>(std::lround(std::clamp(strength, 0, 100) * 1.6));
    WirelessInfo w;
    w.quality1 = static_cast<uint16_t>(sum - sum / 2);
    w.quality2 = static_cast<uint16_t>(sum / 2);
    return w;
}

NetworkManagerCard::NetworkManagerCard() : nm_(G_BUS_TYPE_SYSTEM, kManager) {}

WirelessCard::Availability NetworkManagerCard::available() {
    // No bus or no NetworkManager: definitely no card we could reach.
    if (!nm_.connected() || !nm_.hasOwner()) return Availability::Absent;
    VariantPtr devices = nm_.call(kPath, kManager, "GetDevices", nullptr, "(ao)");
    if (!devices) return Availability::Unknown;  // slow or failing: ask again later
    GVariantIter* iter = nullptr;
    g_variant_get(devices.get(), "(ao)", &iter);
    const gchar* path = nullptr;
    bool unreadable = false;
    // The scan runs only while device_ is empty, so a path from an earlier call would end it
    // before the first device.
    device_.clear();
    while (device_.empty() && g_variant_iter_loop(iter, "&o", &path)) {
        VariantPtr type = nm_.property(path, kDevice, "DeviceType");
        if (!type || !g_variant_is_of_type(type.get(), G_VARIANT_TYPE_UINT32)) {
            unreadable = true;
            continue;
        }
        if (g_variant_get_uint32(type.get()) == kWifiDeviceType) device_ = path;
    }
    g_variant_iter_free(iter);
    if (!device_.empty()) return Availability::Present;
    // A device whose type could not be read may have been the Wi-Fi one, so absence is reported
    // only when every type was read.
    return unreadable ? Availability::Unknown : Availability::Absent;
}

bool NetworkManagerCard::attach() {
    return !device_.empty();
}

std::optional<WirelessInfo> NetworkManagerCard::info() {
    if (device_.empty()) return std::nullopt;
    VariantPtr manager = nm_.allProperties(kPath, kManager);
    if (!manager) return std::nullopt;
    // Switched on: enabled in software and not blocked by the hardware switch.
    bool on = dictBool(manager.get(), "WirelessEnabled", false) &&
              dictBool(manager.get(), "WirelessHardwareEnabled", true);
    WirelessInfo w;
    VariantPtr ap = nm_.property(device_, kWireless, "ActiveAccessPoint");
    // "/" is D-Bus's path for no object; a failed or mistyped reply is treated the same. apPath
    // points into ap, which must outlive it.
    const char* apPath = ap && g_variant_is_of_type(ap.get(), G_VARIANT_TYPE_OBJECT_PATH)
                             ? g_variant_get_string(ap.get(), nullptr)
                             : "/";
    if (std::string(apPath) != "/") {
        VariantPtr props = nm_.allProperties(apPath, kAccessPoint);
        if (props) {
            guchar strength = 0;
            if (g_variant_lookup(props.get(), "Strength", "y", &strength))
                w = qualityFromStrength(strength);
            // An SSID is raw bytes with no terminator, so its length comes from the array.
            GVariant* ssid = g_variant_lookup_value(props.get(), "Ssid", G_VARIANT_TYPE_BYTESTRING);
            if (ssid) {
                gsize n = 0;
                auto* bytes = static_cast<const char*>(g_variant_get_fixed_array(ssid, &n, 1));
                w.networkName.assign(bytes, std::min<gsize>(n, 32));
                g_variant_unref(ssid);
            }
        }
    }
    // Set last, because assigning qualityFromStrength() replaces the whole struct.
    w.power = on ? 1 : 0;
    return w;
}

bool NetworkManagerCard::setPower(bool on) {
    if (device_.empty()) return false;
    // The switch belongs to the manager object, so it acts on Wi-Fi as a whole and not on device_
    // alone.
    VariantPtr reply =
        nm_.call(kPath, "org.freedesktop.DBus.Properties", "Set",
                 g_variant_new("(ssv)", kManager, "WirelessEnabled", g_variant_new_boolean(on)));
    return reply != nullptr;
}

}  // namespace vardle::linux_source
