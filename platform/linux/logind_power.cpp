#include "platform/linux/logind_power.h"

#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <vector>

namespace vardle::linux_source {

namespace {
constexpr const char* kLogind = "org.freedesktop.login1";
constexpr int kCallTimeoutMs = 1000;  // every call has a bound
}  // namespace

LogindPowerEvents::~LogindPowerEvents() {
    closeConnection(1);
}

uint32_t LogindPowerEvents::openConnection() {
    if (bus_) return 1;
    GError* error = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!bus_) {
        g_clear_error(&error);
        return 0;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetNameOwner", g_variant_new("(s)", kLogind), G_VARIANT_TYPE("(s)"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    if (!reply) {
        // No owner: there is no power manager on this machine.
        g_clear_error(&error);
        g_clear_object(&bus_);
        return 0;
    }
    const gchar* owner = nullptr;
    g_variant_get(reply, "(&s)", &owner);
    owner_ = owner;
    g_variant_unref(reply);

    ownerSignal_ = g_dbus_connection_signal_subscribe(
        bus_, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
        "/org/freedesktop/DBus", kLogind, G_DBUS_SIGNAL_FLAGS_NONE, &onOwnerChanged, this, nullptr);
    sleepSignal_ = g_dbus_connection_signal_subscribe(
        bus_, kLogind, "org.freedesktop.login1.Manager", "PrepareForSleep",
        "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &onPrepareForSleep, this,
        nullptr);
    takeInhibitor();
    return 1;
}

void LogindPowerEvents::closeConnection(uint32_t) {
    if (!bus_) return;
    if (sleepSignal_) g_dbus_connection_signal_unsubscribe(bus_, sleepSignal_);
    if (ownerSignal_) g_dbus_connection_signal_unsubscribe(bus_, ownerSignal_);
    sleepSignal_ = ownerSignal_ = 0;
    releaseInhibitor();
    g_clear_object(&bus_);
    owner_.clear();
}

void LogindPowerEvents::takeInhibitor() {
    if (!bus_ || inhibitor_ >= 0) return;
    GUnixFDList* fds = nullptr;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        bus_, kLogind, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit",
        g_variant_new("(ssss)", "sleep", "vardle", "Pausing alerts for sleep", "delay"),
        G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &fds, nullptr,
        &error);
    if (!reply) {
        // Without the inhibitor the messages still arrive; sleep just doesn't wait for us.
        g_clear_error(&error);
        return;
    }
    gint32 index = -1;
    g_variant_get(reply, "(h)", &index);
    g_variant_unref(reply);
    if (fds) {
        inhibitor_ = g_unix_fd_list_get(fds, index, nullptr);
        g_object_unref(fds);
    }
}

void LogindPowerEvents::releaseInhibitor() {
    if (inhibitor_ >= 0) ::close(inhibitor_);
    inhibitor_ = -1;
}

void LogindPowerEvents::onOwnerChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                       const gchar*, GVariant* parameters, gpointer self) {
    auto* me = static_cast<LogindPowerEvents*>(self);
    const gchar *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
    g_variant_get(parameters, "(&s&s&s)", &name, &oldOwner, &newOwner);
    me->owner_ = newOwner ? newOwner : "";
    me->releaseInhibitor();
    if (!me->owner_.empty()) me->takeInhibitor();
}

void LogindPowerEvents::onPrepareForSleep(GDBusConnection*, const gchar* sender, const gchar*,
                                          const gchar*, const gchar*, GVariant* parameters,
                                          gpointer self) {
    auto* me = static_cast<LogindPowerEvents*>(self);
    // Only the current owner of the well-known name speaks for logind.
    if (!sender || me->owner_ != sender) return;
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean start = FALSE;
    g_variant_get(parameters, "(b)", &start);
    if (start) {
        me->deliver(static_cast<uint32_t>(PowerMessage::SystemWillSleep), ++me->sleepSequence_);
    } else {
        me->takeInhibitor();
        me->deliver(static_cast<uint32_t>(PowerMessage::SystemHasPoweredOn), 0);
    }
}

void LogindPowerEvents::deliver(uint32_t message, intptr_t argument) {
    std::vector<Callback> targets;
    for (auto& [id, n] : notifiers_)
        if (n.attached) targets.push_back(n.callback);
    for (auto& cb : targets) cb(message, argument);
}

uint64_t LogindPowerEvents::registerNotifier(uint32_t, Callback callback) {
    uint64_t id = nextNotifier_++;
    notifiers_[id] = Notifier{std::move(callback), false};
    return id;
}

void LogindPowerEvents::attach(uint64_t notifier) {
    auto it = notifiers_.find(notifier);
    if (it != notifiers_.end()) it->second.attached = true;
}

void LogindPowerEvents::detach(uint64_t notifier) {
    auto it = notifiers_.find(notifier);
    if (it != notifiers_.end()) it->second.attached = false;
}

void LogindPowerEvents::deregister(uint64_t notifier) {
    notifiers_.erase(notifier);
}

void LogindPowerEvents::allowPowerChange(uint32_t, intptr_t argument) {
    events_.event("power-allowed", Json::Object{{"argument", static_cast<int64_t>(argument)}});
    // Letting go of the delay inhibitor lets the sleep go ahead; every core acknowledges,
    // the first one releases it.
    if (argument == sleepSequence_) releaseInhibitor();
}

}  // namespace vardle::linux_source
