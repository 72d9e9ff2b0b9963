// Power events from logind: PrepareForSleep, held back by a delay inhibitor until the core
// acknowledges.
#pragma once

#include <memory>
#include <string>

#include "platform/events.h"
#include "platform/linux/dbus_client.h"
#include "platform/power_events.h"

namespace vardle::linux_source {

class LogindPowerEvents : public PowerEvents {
  public:
    explicit LogindPowerEvents(EventSink& events) : events_(events) {}
    ~LogindPowerEvents() override;

    uint32_t openConnection() override;
    void closeConnection(uint32_t connection) override;
    void allowPowerChange(uint32_t connection, intptr_t argument) override;

  private:
    void onPrepareForSleep(GVariant* parameters);
    void takeInhibitor();
    void releaseInhibitor();

    EventSink& events_;
    std::unique_ptr<DBusClient> logind_;
    int inhibitor_ = -1;
    intptr_t sleepSequence_ = 0;
};

}  // namespace vardle::linux_source
