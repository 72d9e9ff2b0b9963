/*
 * Talks synchronously to one D-Bus service. The bus connection is opened by the first method that
 * needs it, then shared by calls, subscriptions and the owner watch. The watch keeps the unique
 * name of the service's current owner, and the signal callback compares it with the sender before
 * a handler runs. Method calls block up to the time-out, and the property helpers go through the
 * same call path and unwrap its reply.
 */
#include "platform/linux/dbus_client.h"

namespace vardle::linux_source {

namespace {

// Takes over both arguments: a reply moves into the returned pointer, and on failure the error is
// freed once its message has been copied, so callers release neither.
VariantPtr checked(GVariant* reply, GError* err, std::string* error) {
    if (!reply) {
        if (error) *error = err ? err->message : "no answer";
        g_clear_error(&err);
        return nullptr;
    }
    return VariantPtr(reply);
}

}  // namespace

std::string dictString(GVariant* dict, const char* key) {
    // g_variant_lookup requires a dictionary, so the type is tested before it is used.
    if (!dict || !g_variant_is_of_type(dict, G_VARIANT_TYPE("a{sv}"))) return "";
    const gchar* value = nullptr;
    // "&s" borrows the string from the dictionary: nothing is freed here, and the return makes the
    // copy.
    if (!g_variant_lookup(dict, key, "&s", &value) || !value) return "";
    return value;
}

DBusClient::DBusClient(GBusType bus, std::string name, int timeoutMs)
    : busType_(bus), name_(std::move(name)), timeoutMs_(timeoutMs) {}

DBusClient::~DBusClient() {
    if (bus_) {
        // GLib holds raw pointers to this object and its Subscription records, so the callbacks
        // are removed before either is destroyed.
        for (auto& [id, s] : subscriptions_) g_dbus_connection_signal_unsubscribe(bus_, s->id);
        if (ownerWatch_) g_dbus_connection_signal_unsubscribe(bus_, ownerWatch_);
        g_object_unref(bus_);
    }
}

GDBusConnection* DBusClient::bus() {
    if (bus_ || triedBus_) return bus_;
    // Set before the attempt, so a failure is remembered and later calls return null at once
    // instead of trying again.
    triedBus_ = true;
    // Without a session bus address GLib would try to start a bus through X11.
    if (busType_ == G_BUS_TYPE_SESSION && !g_getenv("DBUS_SESSION_BUS_ADDRESS")) return nullptr;
    GError* error = nullptr;
    bus_ = g_bus_get_sync(busType_, nullptr, &error);
    g_clear_error(&error);
    return bus_;
}

bool DBusClient::connected() {
    return bus() != nullptr;
}

void DBusClient::watchOwner() {
    if (!bus()) return;
    if (!watching_) {
        watching_ = true;
        // Subscribed before the owner is asked for, so a change between the two steps still
        // arrives as a signal. The name is the first-argument filter, which limits delivery to
        // changes of this name.
        ownerWatch_ = g_dbus_connection_signal_subscribe(
            bus_, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
            "/org/freedesktop/DBus", name_.c_str(), G_DBUS_SIGNAL_FLAGS_NONE, &ownerSignal, this,
            nullptr);
    } else if (!owner_.empty()) {
        return;  // the owner signal keeps it current
    }
    // No owner known: asked again, since a service that arrived while the main loop did not
    // run has not been announced yet.
    GError* error = nullptr;
    // owner_ is empty whenever this point is reached, so a failed query leaves it empty and the
    // next call asks again.
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetNameOwner", g_variant_new("(s)", name_.c_str()), G_VARIANT_TYPE("(s)"),
        G_DBUS_CALL_FLAGS_NONE, timeoutMs_, nullptr, &error);
    g_clear_error(&error);
    if (reply) {
        const gchar* owner = nullptr;
        g_variant_get(reply, "(&s)", &owner);
        // An owner found by asking is only stored; ownerChanged_ runs from the signal alone.
        owner_ = owner ? owner : "";
        g_variant_unref(reply);
    }
}

std::string DBusClient::owner() {
    watchOwner();
    return owner_;
}

void DBusClient::ownerSignal(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                             const gchar*, GVariant* parameters, gpointer self) {
    // Only the bus itself announces owners.
    if (!sender || std::string(sender) != "org.freedesktop.DBus") return;
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)"))) return;
    auto* me = static_cast<DBusClient*>(self);
    const gchar *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
    g_variant_get(parameters, "(&s&s&s)", &name, &oldOwner, &newOwner);
    if (me->name_ != name) return;
    me->owner_ = newOwner ? newOwner : "";
    if (me->ownerChanged_) me->ownerChanged_(me->owner_);
}

VariantPtr DBusClient::call(const std::string& path, const std::string& interface,
                            const std::string& method, GVariant* args, const char* replyType,
                            std::string* error) {
    return callWithFds(path, interface, method, args, replyType, nullptr, error);
}

VariantPtr DBusClient::callWithFds(const std::string& path, const std::string& interface,
                                   const std::string& method, GVariant* args, const char* replyType,
                                   GUnixFDList** fds, std::string* error) {
    if (!bus()) {
        // Without a connection nothing would consume a floating args, so it is sunk and released
        // here.
        if (args) g_variant_unref(g_variant_ref_sink(args));
        if (error) *error = "no bus";
        return nullptr;
    }
    GError* err = nullptr;
    // With NO_AUTO_START an absent service makes the call fail rather than having the bus start
    // it.
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        bus_, name_.c_str(), path.c_str(), interface.c_str(), method.c_str(), args,
        replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
        timeoutMs_, nullptr, fds, nullptr, &err);
    return checked(reply, err, error);
}

VariantPtr DBusClient::property(const std::string& path, const std::string& interface,
                                const std::string& name) {
    VariantPtr reply = call(path, "org.freedesktop.DBus.Properties", "Get",
                            g_variant_new("(ss)", interface.c_str(), name.c_str()), "(v)");
    if (!reply) return nullptr;
    GVariant* value = nullptr;
    // "(v)" yields the inner value with its own reference, so it outlives the reply, which is
    // released on return.
    g_variant_get(reply.get(), "(v)", &value);
    return VariantPtr(value);
}

VariantPtr DBusClient::allProperties(const std::string& path, const std::string& interface) {
    VariantPtr reply = call(path, "org.freedesktop.DBus.Properties", "GetAll",
                            g_variant_new("(s)", interface.c_str()), "(a{sv})");
    if (!reply) return nullptr;
    // The child comes with its own reference, so the dictionary stays valid after the enclosing
    // tuple is gone.
    return VariantPtr(g_variant_get_child_value(reply.get(), 0));
}

VariantPtr DBusClient::managedObjects(const std::string& path) {
    VariantPtr reply = call(path, "org.freedesktop.DBus.ObjectManager", "GetManagedObjects",
                            nullptr, "(a{oa{sa{sv}}})");
    if (!reply) return nullptr;
    return VariantPtr(g_variant_get_child_value(reply.get(), 0));
}

void DBusClient::signal(GDBusConnection*, const gchar* sender, const gchar* path, const gchar*,
                        const gchar* member, GVariant* parameters, gpointer data) {
    auto* s = static_cast<Subscription*>(data);
    // Only the current owner of the well-known name speaks for the service.
    if (!sender || s->client->owner_.empty() || s->client->owner_ != sender) return;
    s->handler(path ? path : "", member ? member : "", parameters);
}

uint64_t DBusClient::subscribe(const std::string& interface, const std::string& member,
                               const std::string& path, SignalHandler handler) {
    // Needed first: while owner_ is empty, signal() drops everything it receives.
    watchOwner();
    if (!bus_) return 0;
    // Kept on the heap because its address is given to GLib as callback data and must not change
    // when the record moves into the map.
    auto s = std::make_unique<Subscription>(Subscription{this, 0, std::move(handler)});
    // The sender filter is null, so signals from other senders reach signal() too and are sorted
    // out there.
    s->id = g_dbus_connection_signal_subscribe(bus_, nullptr, interface.c_str(),
                                               member.empty() ? nullptr : member.c_str(),
                                               path.empty() ? nullptr : path.c_str(), nullptr,
                                               G_DBUS_SIGNAL_FLAGS_NONE, &signal, s.get(), nullptr);
    // This id is separate from GLib's own, kept in s->id. Counting starts at 1, which leaves 0 to
    // mean failure.
    uint64_t id = nextSubscription_++;
    subscriptions_[id] = std::move(s);
    return id;
}

void DBusClient::unsubscribe(uint64_t id) {
    auto it = subscriptions_.find(id);
    if (it == subscriptions_.end()) return;
    if (bus_) g_dbus_connection_signal_unsubscribe(bus_, it->second->id);
    subscriptions_.erase(it);
}

void DBusClient::onOwnerChanged(std::function<void(const std::string&)> handler) {
    // Replaces any earlier handler. It isn't called for the owner already present, which a caller
    // reads through owner().
    ownerChanged_ = std::move(handler);
    watchOwner();
}

}  // namespace vardle::linux_source
