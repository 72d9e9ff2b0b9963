/*
 * Finds out how long the user's session has been idle and offers it as the HIDIdleTime property of
 * an IOHIDSystem entry. Three sources are asked in turn: GNOME's idle monitor on the session bus,
 * the X11 screen saver extension, and logind on the system bus. Each gives milliseconds or
 * nullopt, and the first with an answer wins; matchingServices then converts that to nanoseconds.
 * No result is kept between calls, so each request asks the sources again.
 */
#include "platform/linux/session_registry.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>

namespace vardle::linux_source {

namespace {

// A bus call never holds the main loop longer than this.
constexpr int kCallTimeoutMs = 500;

// Returns a reply the caller must unref, or null on any failure; the error itself is dropped. GLib
// checks the reply against replyType, so callers can unpack it without a check of their own.
GVariant* callBus(GBusType bus, const char* name, const char* path, const char* interface,
                  const char* method, GVariant* args, const char* replyType) {
    GDBusConnection* connection = g_bus_get_sync(bus, nullptr, nullptr);
    if (!connection) {
        // The bus call would take over the floating args. Without a connection they must be sunk
        // and released here, or they would leak.
        if (args) g_variant_unref(g_variant_ref_sink(args));
        return nullptr;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        connection, name, path, interface, method, args, G_VARIANT_TYPE(replyType),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, nullptr);
    g_object_unref(connection);
    return reply;
}

// GNOME's idle monitor: GetIdletime gives milliseconds.
std::optional<uint64_t> idleMonitor() {
    // Without a session bus address GLib would try to start one through X11.
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) return std::nullopt;
    GVariant* reply = callBus(G_BUS_TYPE_SESSION, "org.gnome.Mutter.IdleMonitor",
                              "/org/gnome/Mutter/IdleMonitor/Core", "org.gnome.Mutter.IdleMonitor",
                              "GetIdletime", nullptr, "(t)");
    if (!reply) return std::nullopt;
    guint64 ms = 0;
    g_variant_get(reply, "(t)", &ms);
    g_variant_unref(reply);
    return ms;
}

// Opens and closes its own display connection on each call. A display without the extension gives
// nullopt, so logind is asked next.
std::optional<uint64_t> screenSaverExtension() {
    const char* display = g_getenv("DISPLAY");
    if (!display || !*display) return std::nullopt;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return std::nullopt;
    std::optional<uint64_t> idle;
    int event = 0, error = 0;
    if (XScreenSaverQueryExtension(d, &event, &error)) {
        if (XScreenSaverInfo* info = XScreenSaverAllocInfo()) {
            if (XScreenSaverQueryInfo(d, DefaultRootWindow(d), info)) idle = info->idle;
            XFree(info);
        }
    }
    XCloseDisplay(d);
    return idle;
}

GVariant* sessionProperty(const char* property, const char* type) {
    GVariant* reply =
        callBus(G_BUS_TYPE_SYSTEM, "org.freedesktop.login1", "/org/freedesktop/login1/session/auto",
                "org.freedesktop.DBus.Properties", "Get",
                g_variant_new("(ss)", "org.freedesktop.login1.Session", property), "(v)");
    if (!reply) return nullptr;
    GVariant* value = nullptr;
    // Unpacking "v" gives a reference of its own, so the value outlives the reply released next.
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    // The "(v)" reply type says nothing of what the variant holds, and the typed getters in
    // logindHint need exactly the type asked for.
    if (!g_variant_is_of_type(value, G_VARIANT_TYPE(type))) {
        g_variant_unref(value);
        return nullptr;
    }
    return value;
}

// logind's hint: idle since IdleSinceHint (microseconds of real time) while IdleHint is set,
// not idle otherwise.
std::optional<uint64_t> logindHint() {
    GVariant* hint = sessionProperty("IdleHint", "b");
    if (!hint) return std::nullopt;
    bool idle = g_variant_get_boolean(hint);
    g_variant_unref(hint);
    // Zero is an answer, "in use now", unlike nullopt, which means logind couldn't be asked.
    if (!idle) return 0;
    GVariant* since = sessionProperty("IdleSinceHint", "t");
    if (!since) return std::nullopt;
    guint64 us = g_variant_get_uint64(since);
    g_variant_unref(since);
    gint64 now = g_get_real_time();
    // A start time later than now, as after the clock is set back, would make the unsigned
    // subtraction wrap to a huge idle time.
    if (us == 0 || now < 0 || static_cast<guint64>(now) < us) return 0;
    return (static_cast<guint64>(now) - us) / 1000;
}

}  // namespace

// The sources are asked one after another on the caller's thread, so the waits of those that fail
// add up.
std::optional<uint64_t> SessionRegistry::sessionIdleMilliseconds() {
    if (auto ms = idleMonitor()) return ms;
    if (auto ms = screenSaverExtension()) return ms;
    return logindHint();
}

std::vector<RegistryEntry> SessionRegistry::matchingServices(const std::string& className) {
    std::vector<RegistryEntry> entries;
    if (className == "IOHIDSystem") {
        // With no source of the idle time there is no such service.
        if (auto ms = sessionIdleMilliseconds()) {
            // 1500 ms become 1500000000 ns. Above 9223372036854 ms the product would not fit the
            // signed property, so it is held at INT64_MAX.
            uint64_t ns = *ms > INT64_MAX / 1000000 ? INT64_MAX : *ms * 1000000;
            entries.push_back(
                {"IOHIDSystem", RegistryProperties{{"HIDIdleTime", static_cast<int64_t>(ns)}}});
        }
    }
    return entries;
}

}  // namespace vardle::linux_source
