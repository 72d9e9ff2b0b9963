// The notification service, reached through a module the core loads at run time from its
// bundle's frameworks folder. One bridge serves every core of the process; each notification
// remembers the core that posted it, so a click goes back to that core alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vardle {

// What the core tells the service about itself.
struct NotificationRegistration {
    std::string applicationName;
    std::optional<std::vector<uint8_t>> applicationIcon;  // the icon file's bytes, when read
    std::vector<std::string> allNotifications;
    std::vector<std::string> defaultNotifications;
};

struct Notification {
    std::string title;
    std::string description;
    std::string name;  // one of the registered notification names
    std::optional<std::vector<uint8_t>> iconData;
    int priority = 0;
    bool sticky = false;
    int64_t clickContext = 0;
    // A notification posted with the identifier of one still on screen replaces it.
    std::string identifier;
};

// The core's side: asked for its registration, told of a click on one of its notifications.
class NotificationDelegate {
  public:
    virtual ~NotificationDelegate() = default;
    virtual NotificationRegistration registrationDictionaryForGrowl() = 0;
    virtual void growlNotificationWasClicked(int64_t clickContext) = 0;
};

class NotificationBridge {
  public:
    virtual ~NotificationBridge() = default;
    // Registers a core; the bridge asks it for its registration record.
    virtual void setDelegate(NotificationDelegate* delegate) = 0;
    // Forgets a core that is going away: no click reaches it after this.
    virtual void removeDelegate(NotificationDelegate* delegate) = 0;
    // The service can be reached at all (the module is there).
    virtual bool isInstalled() = 0;
    // The service is running now.
    virtual bool isRunning() = 0;
    // Posts a notification for the delegate that a click on it reaches.
    virtual void notify(NotificationDelegate* poster, const Notification& notification) = 0;
};

// The name of the entry a notification module exports: a function taking no argument and
// returning the process's bridge (NotificationBridge*), which the module owns.
inline constexpr const char* kNotificationBridgeEntry = "vardle_notification_bridge";

}  // namespace vardle
