// The "IOHIDSystem" entry of the registry, whose "HIDIdleTime" is the session's idle time in
// nanoseconds.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/linux/dbus_client.h"
#include "platform/linux/registry_provider.h"

namespace vardle::linux_source {

class IdleTimeProvider : public RegistryProvider {
  public:
    IdleTimeProvider();
    // One entry while a source of the idle time answers, none otherwise.
    std::vector<RegistryEntry> matchingServices() override;

    // The session's idle time in milliseconds, from the first source that answers: the
    // desktop's idle monitor on the session bus, the X screen saver extension, logind's idle
    // hint. nullopt when none of them does.
    std::optional<uint64_t> sessionIdleMilliseconds();

  private:
    std::optional<uint64_t> idleMonitor();
    std::optional<uint64_t> logindHint();

    DBusClient idleMonitor_;
    DBusClient logind_;
};

}  // namespace vardle::linux_source
