// The notification module: the notification bridge on the desktop's notification service,
// org.freedesktop.Notifications on the session bus. The core loads it at run time from its
// bundle's frameworks folder; one bridge serves every core of the process.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <map>
#include <set>

#include "platform/linux/dbus_client.h"
#include "platform/notification_bridge.h"

namespace vardle::linux_source {

namespace {

constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

// The server reads the body as markup when it says so: the page's text is escaped then, so a
// "<" in it is shown, not taken for a tag.
std::string escapeMarkup(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// An icon's file bytes (PNG) decoded into the service's "image-data" hint (iiibiiay): the
// service takes pixels, not image files. Null when the bytes are no image.
GVariant* imageData(const std::vector<uint8_t>& bytes) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    bool ok = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr);
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
    GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    GVariant* hint = nullptr;
    if (pixbuf) {
        int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
        int stride = gdk_pixbuf_get_rowstride(pixbuf);
        int channels = gdk_pixbuf_get_n_channels(pixbuf);
        int bits = gdk_pixbuf_get_bits_per_sample(pixbuf);
        GBytes* pixels = gdk_pixbuf_read_pixel_bytes(pixbuf);
        hint = g_variant_new("(iiibii@ay)", width, height, stride, gdk_pixbuf_get_has_alpha(pixbuf),
                             bits, channels,
                             g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, pixels, TRUE));
        g_bytes_unref(pixels);
    }
    g_object_unref(loader);
    return hint;
}

class DesktopNotifications : public NotificationBridge {
  public:
    DesktopNotifications() : service_(G_BUS_TYPE_SESSION, "org.freedesktop.Notifications") {}

    void setDelegate(NotificationDelegate* delegate) override {
        appName_ = delegate->registrationDictionaryForGrowl().applicationName;
        if (!listening_) listen();
    }

    void removeDelegate(NotificationDelegate* delegate) override {
        for (auto& [id, posted] : onScreen_)
            if (posted.poster == delegate) posted.poster = nullptr;
    }

    bool isInstalled() override { return true; }
    bool isRunning() override { return service_.hasOwner(); }

    void notify(NotificationDelegate* poster, const Notification& n) override {
        if (!service_.hasOwner()) return;
        // One still on screen with the same identifier is replaced.
        uint32_t replaces = 0;
        for (auto& [id, posted] : onScreen_)
            if (posted.identifier == n.identifier) replaces = id;

        GVariantBuilder actions;
        g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
        g_variant_builder_add(&actions, "s", "default");
        g_variant_builder_add(&actions, "s", "Show");
        GVariantBuilder hints;
        g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
        if (n.iconData)
            if (GVariant* image = imageData(*n.iconData))
                g_variant_builder_add(&hints, "{sv}", "image-data", image);
        g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));
        std::string body = bodyMarkup() ? escapeMarkup(n.description) : n.description;

        VariantPtr reply =
            service_.call(kPath, kInterface, "Notify",
                          g_variant_new("(susssasa{sv}i)", appName_.c_str(), replaces, "",
                                        n.title.c_str(), body.c_str(), &actions, &hints, -1),
                          "(u)");
        if (!reply) return;
        guint32 id = 0;
        g_variant_get(reply.get(), "(u)", &id);
        if (replaces != 0 && replaces != id) onScreen_.erase(replaces);
        onScreen_[id] = Posted{poster, n.clickContext, n.identifier};
    }

  private:
    struct Posted {
        NotificationDelegate* poster;
        int64_t context;
        std::string identifier;
    };

    void listen() {
        listening_ = true;
        // A new server knows nothing of the old one's notifications.
        service_.onOwnerChanged([this](const std::string&) {
            onScreen_.clear();
            bodyMarkup_.reset();
        });
        service_.subscribe(kInterface, "ActionInvoked", kPath,
                           [this](const std::string&, const std::string&, GVariant* p) {
                               if (!g_variant_is_of_type(p, G_VARIANT_TYPE("(us)"))) return;
                               guint32 id = 0;
                               const gchar* action = nullptr;
                               g_variant_get(p, "(u&s)", &id, &action);
                               clicked(id, action);
                           });
        service_.subscribe(kInterface, "NotificationClosed", kPath,
                           [this](const std::string&, const std::string&, GVariant* p) {
                               if (!g_variant_is_of_type(p, G_VARIANT_TYPE("(uu)"))) return;
                               guint32 id = 0, reason = 0;
                               g_variant_get(p, "(uu)", &id, &reason);
                               onScreen_.erase(id);
                           });
    }

    // Only a notification posted here, and only its default action, reaches its core.
    void clicked(uint32_t id, const std::string& action) {
        auto it = onScreen_.find(id);
        if (it == onScreen_.end() || action != "default" || !it->second.poster) return;
        it->second.poster->growlNotificationWasClicked(it->second.context);
    }

    bool bodyMarkup() {
        if (!bodyMarkup_) {
            VariantPtr caps = service_.call(kPath, kInterface, "GetCapabilities", nullptr, "(as)");
            if (!caps) return true;  // unknown: escaping is the safe reading
            bool markup = false;
            GVariantIter* iter = nullptr;
            const gchar* cap = nullptr;
            g_variant_get(caps.get(), "(as)", &iter);
            while (g_variant_iter_loop(iter, "&s", &cap))
                if (std::string(cap) == "body-markup") markup = true;
            g_variant_iter_free(iter);
            bodyMarkup_ = markup;
        }
        return *bodyMarkup_;
    }

    DBusClient service_;
    std::string appName_ = "vardle2";
    bool listening_ = false;
    std::optional<bool> bodyMarkup_;
    std::map<uint32_t, Posted> onScreen_;
};

}  // namespace

}  // namespace vardle::linux_source

// The module's one entry: the process's bridge, made at first use and kept for the process's
// life (the module is never unloaded).
extern "C" __attribute__((visibility("default"))) vardle::NotificationBridge*
vardle_notification_bridge() {
    static auto* bridge = new vardle::linux_source::DesktopNotifications();
    return bridge;
}
