/*
 * Reports and switches the Bluetooth adapter through BlueZ's D-Bus objects. controller() takes one
 * snapshot of all objects, picks the first adapter, and sums up the connected devices that belong
 * to it. It also stores that adapter's path in adapter_, which the setters and supportsPowerOff()
 * then work from.
 */
#include "platform/linux/bluez_bluetooth.h"

#include <cstring>
#include <map>

namespace vardle::linux_source {

namespace {

constexpr const char* kAdapter = "org.bluez.Adapter1";
constexpr const char* kDevice = "org.bluez.Device1";

// A missing key or one of another type reads as false.
bool dictBool(GVariant* dict, const char* key) {
    gboolean v = FALSE;
    return g_variant_lookup(dict, key, "b", &v) && v;
}

}  // namespace

// Major class 5 is a peripheral; of its minor bits 7 and 6, bit 7 is a pointing device and bit
// 6 a keyboard (a combined one has both).
bool classIsMouse(uint32_t cod) {
    // For example, 0x2580 shifted right by 8 is 0x25, whose low five bits are 5, and bit 7 is set:
    // a mouse. 0x2540 is a keyboard, and 0x25C0 counts as both.
    return ((cod >> 8) & 0x1F) == 5 && (cod & 0x80);
}
bool classIsKeyboard(uint32_t cod) {
    return ((cod >> 8) & 0x1F) == 5 && (cod & 0x40);
}

BluezBluetooth::BluezBluetooth() : bluez_(G_BUS_TYPE_SYSTEM, "org.bluez") {}

std::optional<BluetoothState> BluezBluetooth::controller() {
    // Cleared first, so that a failed query leaves no path from an earlier one behind.
    adapter_.clear();
    if (!bluez_.connected() || !bluez_.hasOwner()) return std::nullopt;
    VariantPtr objects = bluez_.managedObjects("/");
    if (!objects) return std::nullopt;
    // Adapters by path, so that the first is always the same one ("hci0" before "hci1").
    std::map<std::string, GVariant*> adapters;
    std::map<std::string, GVariant*> devices;
    GVariantIter iter;
    g_variant_iter_init(&iter, objects.get());
    const gchar* path = nullptr;
    GVariant* interfaces = nullptr;
    // The loop releases interfaces at each step, and path points into the reply, so the maps copy
    // the path and hold their own reference to each dictionary. Those references are dropped at
    // the end of the method.
    while (g_variant_iter_loop(&iter, "{&o@a{sa{sv}}}", &path, &interfaces)) {
        if (GVariant* a = g_variant_lookup_value(interfaces, kAdapter, G_VARIANT_TYPE_VARDICT))
            adapters[path] = a;
        if (GVariant* d = g_variant_lookup_value(interfaces, kDevice, G_VARIANT_TYPE_VARDICT))
            devices[path] = d;
    }
    std::optional<BluetoothState> s;
    if (!adapters.empty()) {
        adapter_ = adapters.begin()->first;
        GVariant* a = adapters.begin()->second;
        s.emplace();
        s->powered = dictBool(a, "Powered");
        s->discoverable = dictBool(a, "Discoverable");
        for (auto& [devicePath, d] : devices) {
            const gchar* adapter = nullptr;
            if (!g_variant_lookup(d, "Adapter", "&o", &adapter) || adapter_ != adapter) continue;
            if (!dictBool(d, "Connected")) continue;
            if (dictBool(d, "Paired")) ++s->connectedPaired;
            // The defaults stand when a device lacks the property. Either the icon or the class is
            // enough to recognise a device, and neither needs it to be paired.
            const gchar* icon = "";
            g_variant_lookup(d, "Icon", "&s", &icon);
            guint32 cod = 0;
            g_variant_lookup(d, "Class", "u", &cod);
            if (std::strcmp(icon, "input-mouse") == 0 || classIsMouse(cod)) s->mousePresent = true;
            if (std::strcmp(icon, "input-keyboard") == 0 || classIsKeyboard(cod))
                s->keyboardPresent = true;
        }
    }
    for (auto& [p, v] : adapters) g_variant_unref(v);
    for (auto& [p, v] : devices) g_variant_unref(v);
    return s;
}

// Answers from the last controller() call and makes no query of its own.
std::optional<bool> BluezBluetooth::supportsPowerOff() {
    // A BlueZ adapter can always be powered off; without one there is nothing to say.
    if (adapter_.empty()) return std::nullopt;
    return true;
}

bool BluezBluetooth::set(const char* property, bool on) {
    // A setter may be called before any state was read, so the adapter is looked up on demand.
    if (adapter_.empty() && !controller()) return false;
    if (adapter_.empty()) return false;
    VariantPtr reply =
        bluez_.call(adapter_, "org.freedesktop.DBus.Properties", "Set",
                    g_variant_new("(ssv)", kAdapter, property, g_variant_new_boolean(on)));
    return reply != nullptr;
}

bool BluezBluetooth::setPower(bool on) {
    return set("Powered", on);
}

bool BluezBluetooth::setDiscoverable(bool on) {
    return set("Discoverable", on);
}

}  // namespace vardle::linux_source
