// Power events from logind: PrepareForSleep, held back by a delay inhibitor until the core
// acknowledges.
#pragma once

#include <gio/gio.h>

#include <map>
#include <string>

#include "platform/events.h"
#include "platform/power_events.h"

namespace vardle::linux_source {

class LogindPowerEvents : public PowerEvents {
  public:
    explicit LogindPowerEvents(EventSink& events) : events_(events) {}
    ~LogindPowerEvents() override;

    uint32_t openConnection() override;
    void closeConnection(uint32_t connection) override;
    uint64_t registerNotifier(uint32_t connection, Callback callback) override;
    void attach(uint64_t notifier) override;
    void detach(uint64_t notifier) override;
    void deregister(uint64_t notifier) override;
    void allowPowerChange(uint32_t connection, intptr_t argument) override;

    // Hands a message to the attached notifiers as if the system had sent it.
    void deliver(uint32_t message, intptr_t argument);

  private:
    static void onPrepareForSleep(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                                  const gchar*, GVariant* parameters, gpointer self);
    static void onOwnerChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar*, GVariant* parameters, gpointer self);
    void takeInhibitor();
    void releaseInhibitor();

    EventSink& events_;
    GDBusConnection* bus_ = nullptr;
    std::string owner_;  // the unique name that owns org.freedesktop.login1
    guint sleepSignal_ = 0;
    guint ownerSignal_ = 0;
    int inhibitor_ = -1;
    intptr_t sleepSequence_ = 0;
    struct Notifier {
        Callback callback;
        bool attached = false;
    };
    std::map<uint64_t, Notifier> notifiers_;
    uint64_t nextNotifier_ = 1;
};

}  // namespace vardle::linux_source
