// Bundles and their run-time modules.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/notification_bridge.h"

namespace vardle {

// A module's code, loaded at run time.
class Module {
  public:
    virtual ~Module() = default;
    // The address of an exported symbol, or nullptr.
    virtual void* symbol(const std::string& name) = 0;
    // The notification bridge a notification module exports; nullptr when the module has none.
    virtual NotificationBridge* notificationBridge() {
        auto entry = reinterpret_cast<NotificationBridge* (*)()>(symbol(kNotificationBridgeEntry));
        return entry ? entry() : nullptr;
    }
};

class Bundles {
  public:
    virtual ~Bundles() = default;
    // The path of the loaded bundle with this identifier.
    virtual std::optional<std::string> bundlePathForIdentifier(const std::string& identifier) = 0;
    // The bundle that holds the core's code.
    virtual std::string coreBundlePath() = 0;
    // The private frameworks folder of a bundle.
    virtual std::string privateFrameworksPath(const std::string& bundlePath) = 0;
    // Loads the code of the framework bundle at path: nullptr when nothing is there or the
    // code does not load.
    virtual std::unique_ptr<Module> loadFramework(const std::string& path) = 0;
};

}  // namespace vardle
