// The device registry of the real machine. For now it holds the "IOHIDSystem" entry, whose
// "HIDIdleTime" is the session's idle time in nanoseconds.
#pragma once

#include <optional>

#include "platform/device_registry.h"

namespace vardle::linux_source {

class SessionRegistry : public DeviceRegistry {
  public:
    std::vector<RegistryEntry> matchingServices(const std::string& className) override;

    // The session's idle time in milliseconds, from the first source that answers: the
    // desktop's idle monitor on the session bus, the X screen saver extension, logind's idle
    // hint. nullopt when none of them does.
    static std::optional<uint64_t> sessionIdleMilliseconds();
};

}  // namespace vardle::linux_source
