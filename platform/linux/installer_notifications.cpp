/*
 * Listens on the session bus for the installer's signal and hands accepted names to the widget
 * layer. The subscription lasts as long as the object, and its callback keeps a reference to the
 * layer, so the layer must outlive it.
 */
#include "platform/linux/installer_notifications.h"

#include <string>

namespace vardle::linux_source {

namespace {

constexpr char kInstallerName[] = "org.vardle.Olvarin";
constexpr char kInterface[] = "org.vardle.WidgetLayer";
constexpr char kMember[] = "Notification";
constexpr char kPath[] = "/org/vardle/WidgetLayer";

// Only the widget layer's own notifications pass; any other text from the bus is dropped.
bool isWidgetLayerNotification(const std::string& name) {
    return name == "com.apple.dashboard.dismiss" || name == "com.apple.dashboard.awake";
}

}  // namespace

InstallerNotifications::InstallerNotifications(WidgetLayer& layer)
    : client_(G_BUS_TYPE_SESSION, kInstallerName) {
    subscription_ = client_.subscribe(
        kInterface, kMember, kPath, [&layer](const std::string&, const std::string&, GVariant* p) {
            // Checked first because g_variant_get requires the format to match the value's type.
            if (!g_variant_is_of_type(p, G_VARIANT_TYPE("(s)"))) return;
            const gchar* name = nullptr;
            // "&s" borrows the text from p, so name is valid only while p lives.
            g_variant_get(p, "(&s)", &name);
            if (name && isWidgetLayerNotification(name)) layer.postNotification(name);
        });
}

InstallerNotifications::~InstallerNotifications() {
    // Zero is the field's starting value and means there is nothing to cancel.
    if (subscription_) client_.unsubscribe(subscription_);
}

}  // namespace vardle::linux_source
