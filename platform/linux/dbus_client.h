// What every D-Bus source needs: calls with a bound, the current owner of a well-known name,
// and signals taken only from that owner.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace vardle::linux_source {

struct VariantUnref {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
// An owned GVariant reference; null when a call failed.
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// The value of a string member of an a{sv} dictionary, or "" when absent or of another type.
std::string dictString(GVariant* dict, const char* key);

class DBusClient {
  public:
    // A client of one well-known name on the system or the session bus. Nothing is asked of
    // the bus until first use. Every call waits at most timeoutMs.
    DBusClient(GBusType bus, std::string name, int timeoutMs = 1000);
    ~DBusClient();
    DBusClient(const DBusClient&) = delete;
    DBusClient& operator=(const DBusClient&) = delete;

    const std::string& name() const { return name_; }
    // The bus could be reached.
    bool connected();
    // The unique name that owns the well-known name now; "" when nobody does (the service is
    // absent, which callers treat as the missing hardware it stands for).
    std::string owner();
    bool hasOwner() { return !owner().empty(); }

    // A method call to the name's owner. args is a floating or owned tuple (consumed), or
    // nullptr for none; replyType checks the answer's type when given. Null on an error, a
    // wrong answer type or the time-out; *error then says why.
    VariantPtr call(const std::string& path, const std::string& interface,
                    const std::string& method, GVariant* args = nullptr,
                    const char* replyType = nullptr, std::string* error = nullptr);
    // The same with a file-descriptor list in the answer (logind's Inhibit); fds may be null.
    VariantPtr callWithFds(const std::string& path, const std::string& interface,
                           const std::string& method, GVariant* args, const char* replyType,
                           GUnixFDList** fds, std::string* error = nullptr);
    // One property's value (unboxed from its variant); null when it can't be read.
    VariantPtr property(const std::string& path, const std::string& interface,
                        const std::string& name);
    // Every property of an interface as a{sv}; null when they can't be read.
    VariantPtr allProperties(const std::string& path, const std::string& interface);
    // org.freedesktop.DBus.ObjectManager's objects under path, as a{oa{sa{sv}}}.
    VariantPtr managedObjects(const std::string& path = "/");

    using SignalHandler =
        std::function<void(const std::string& path, const std::string& member, GVariant* params)>;
    // Delivers the interface's signals (member and path: any when empty) sent by the current
    // owner of the name; signals from any other sender are dropped. Returns an id, 0 when the
    // bus can't be reached.
    uint64_t subscribe(const std::string& interface, const std::string& member,
                       const std::string& path, SignalHandler handler);
    void unsubscribe(uint64_t id);
    // Called with the new owner ("" when the name lost its owner).
    void onOwnerChanged(std::function<void(const std::string& owner)> handler);

  private:
    static void ownerSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar*, GVariant* parameters, gpointer self);
    static void signal(GDBusConnection*, const gchar* sender, const gchar* path, const gchar*,
                       const gchar* member, GVariant* parameters, gpointer data);
    GDBusConnection* bus();
    void watchOwner();

    GBusType busType_;
    std::string name_;
    int timeoutMs_;
    GDBusConnection* bus_ = nullptr;
    bool triedBus_ = false;
    bool watching_ = false;
    guint ownerWatch_ = 0;
    std::string owner_;
    std::function<void(const std::string&)> ownerChanged_;
    struct Subscription {
        DBusClient* client;
        guint id;
        SignalHandler handler;
    };
    std::map<uint64_t, std::unique_ptr<Subscription>> subscriptions_;
    uint64_t nextSubscription_ = 1;
};

}  // namespace vardle::linux_source
