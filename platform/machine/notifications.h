// The notification service of a described machine: what is posted is recorded as events, and
// the host clicks a posted notification by its number.
#pragma once

#include <map>

#include "platform/machine/described_machine.h"
#include "platform/notification_bridge.h"

namespace vardle {

// "notifications": {"running": false} stands for a desktop without the service; it runs
// otherwise. "clickAfter": N has the user click each notification N seconds after it is
// posted. Notifications are numbered from 1 in posting order; one posted with the identifier
// of one on screen takes its number.
class MachineNotifications : public NotificationBridge {
  public:
    explicit MachineNotifications(DescribedMachine& m) : m_(m) {}

    void setDelegate(NotificationDelegate* delegate) override {
        NotificationRegistration r = delegate->registrationDictionaryForGrowl();
        Json::Array names;
        for (auto& n : r.allNotifications) names.emplace_back(n);
        m_.record("notification-registration",
                  Json::Object{{"application", r.applicationName},
                               {"icon", r.applicationIcon.has_value()},
                               {"notifications", Json(std::move(names))}});
    }
    void removeDelegate(NotificationDelegate* delegate) override {
        for (auto& [id, posted] : posted_)
            if (posted.poster == delegate) posted.poster = nullptr;
    }
    bool isInstalled() override { return true; }
    bool isRunning() override {
        return m_.description().at({"notifications", "running"}).asBool(true);
    }
    void notify(NotificationDelegate* poster, const Notification& n) override {
        int64_t id = 0;
        for (auto& [number, posted] : posted_)
            if (posted.identifier == n.identifier) id = number;
        if (id == 0) id = next_++;
        posted_[id] = Posted{poster, n.clickContext, n.identifier};
        Json icon = n.iconData ? Json(static_cast<int64_t>(n.iconData->size())) : Json();
        m_.record("notify", Json::Object{{"id", id},
                                         {"identifier", n.identifier},
                                         {"name", n.name},
                                         {"title", n.title},
                                         {"description", n.description},
                                         {"icon", icon},
                                         {"context", n.clickContext}});
        const Json& after = m_.description().at({"notifications", "clickAfter"});
        if (after.isNumber()) m_.schedule(after.asDouble(), [this, id] { click(id); });
    }

    // A click on notification number id: false when no such notification was posted.
    bool click(int64_t id) {
        auto it = posted_.find(id);
        if (it == posted_.end()) return false;
        if (it->second.poster) it->second.poster->growlNotificationWasClicked(it->second.context);
        return true;
    }

  private:
    struct Posted {
        NotificationDelegate* poster;
        int64_t context;
        std::string identifier;
    };
    DescribedMachine& m_;
    std::map<int64_t, Posted> posted_;
    int64_t next_ = 1;
};

}  // namespace vardle
