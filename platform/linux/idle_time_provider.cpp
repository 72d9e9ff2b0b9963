/*
 * Asks up to three sources for the session's idle time and publishes the answer as a registry
 * entry. The sources are tried in a fixed order on each query, and an empty optional from one
 * passes the question to the next. They answer in milliseconds, and the registry entry converts
 * that to nanoseconds. No reading is kept between queries.
 */
#include "platform/linux/idle_time_provider.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include "platform/registry_names.h"

namespace vardle::linux_source {

namespace {

// A bus call never holds the main loop longer than this.
constexpr int kCallTimeoutMs = 500;

std::optional<uint64_t> screenSaverExtension() {
    const char* display = g_getenv("DISPLAY");
    if (!display || !*display) return std::nullopt;
    // The connection is opened for this one reading, so every path after this point has to reach
    // XCloseDisplay.
    Display* d = XOpenDisplay(nullptr);
    if (!d) return std::nullopt;
    std::optional<uint64_t> idle;
    int event = 0, error = 0;
    if (XScreenSaverQueryExtension(d, &event, &error)) {
        if (XScreenSaverInfo* info = XScreenSaverAllocInfo()) {
            // The extension reports milliseconds already. If the query fails, idle stays empty,
            // but info must still be freed.
            if (XScreenSaverQueryInfo(d, DefaultRootWindow(d), info)) idle = info->idle;
            XFree(info);
        }
    }
    XCloseDisplay(d);
    return idle;
}

}  // namespace

IdleTimeProvider::IdleTimeProvider()
    : idleMonitor_(G_BUS_TYPE_SESSION, "org.gnome.Mutter.IdleMonitor", kCallTimeoutMs),
      logind_(G_BUS_TYPE_SYSTEM, "org.freedesktop.login1", kCallTimeoutMs) {}

// GNOME's idle monitor: GetIdletime gives milliseconds.
std::optional<uint64_t> IdleTimeProvider::idleMonitor() {
    if (!idleMonitor_.hasOwner()) return std::nullopt;
    VariantPtr reply =
        idleMonitor_.call("/org/gnome/Mutter/IdleMonitor/Core", "org.gnome.Mutter.IdleMonitor",
                          "GetIdletime", nullptr, "(t)");
    if (!reply) return std::nullopt;
    guint64 ms = 0;
    g_variant_get(reply.get(), "(t)", &ms);
    return ms;
}

// logind's hint: idle since IdleSinceHint (microseconds of real time) while IdleHint is set,
// not idle otherwise.
std::optional<uint64_t> IdleTimeProvider::logindHint() {
    if (!logind_.hasOwner()) return std::nullopt;
    const char* session = "/org/freedesktop/login1/session/auto";
    const char* interface = "org.freedesktop.login1.Session";
    VariantPtr hint = logind_.property(session, interface, "IdleHint");
    if (!hint || !g_variant_is_of_type(hint.get(), G_VARIANT_TYPE_BOOLEAN)) return std::nullopt;
    // Zero is an answer here, "in use right now", unlike nullopt, which means that logind could
    // not tell.
    if (!g_variant_get_boolean(hint.get())) return 0;
    VariantPtr since = logind_.property(session, interface, "IdleSinceHint");
    if (!since || !g_variant_is_of_type(since.get(), G_VARIANT_TYPE_UINT64)) return std::nullopt;
    guint64 us = g_variant_get_uint64(since.get());
    gint64 now = g_get_real_time();
    // An unset time, or one ahead of the clock after a clock change, counts as not idle; the
    // unsigned subtraction below would otherwise wrap to a huge value.
    if (us == 0 || now < 0 || static_cast<guint64>(now) < us) return 0;
    // Microseconds to milliseconds: a hint set 90,000,000 us ago gives 90,000.
    return (static_cast<guint64>(now) - us) / 1000;
}

std::optional<uint64_t> IdleTimeProvider::sessionIdleMilliseconds() {
    // The test is for presence, not value: an idle time of 0 ends the search too.
    if (auto ms = idleMonitor()) return ms;
    if (auto ms = screenSaverExtension()) return ms;
    return logindHint();
}

std::vector<RegistryEntry> IdleTimeProvider::matchingServices() {
    std::vector<RegistryEntry> entries;
    // With no source of the idle time there is no such service.
    if (auto ms = sessionIdleMilliseconds()) {
        // 1500 ms becomes 1,500,000,000 ns. Above 9,223,372,036,854 ms the product would not fit
        // the signed 64-bit property, so it is held at INT64_MAX.
        uint64_t ns = *ms > INT64_MAX / 1000000 ? INT64_MAX : *ms * 1000000;
        entries.push_back({registry::kHIDSystemClass,
                           RegistryProperties{{registry::kHIDIdleTime, static_cast<int64_t>(ns)}}});
    }
    return entries;
}

}  // namespace vardle::linux_source
