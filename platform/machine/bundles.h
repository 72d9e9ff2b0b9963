// The bundles of a described machine and the frameworks that load.
#pragma once

#include "platform/bundles.h"
#include "platform/files.h"
#include "platform/machine/described_machine.h"

namespace vardle {

// A framework's code: only the notification module has anything to offer, its bridge.
class MachineModule : public Module {
  public:
    explicit MachineModule(NotificationBridge* bridge) : bridge_(bridge) {}
    void* symbol(const std::string&) override { return nullptr; }
    NotificationBridge* notificationBridge() override { return bridge_; }

  private:
    NotificationBridge* bridge_;
};

// "bundle": {"path": ..., "identifier": ..., "frameworks": ["Growl.framework"]}: the
// frameworks whose code loads; "Growl.framework" holds the notification module.
class MachineBundles : public Bundles {
  public:
    MachineBundles(DescribedMachine& m, NotificationBridge& notifications)
        : m_(m), notifications_(notifications) {}
    std::optional<std::string> bundlePathForIdentifier(const std::string& identifier) override {
        const Json& b = m_.description()["bundle"];
        if (!b["identifier"].isString() || b["identifier"].asString() != identifier)
            return std::nullopt;
        return coreBundlePath();
    }
    std::string coreBundlePath() override {
        const Json& path = m_.description().at({"bundle", "path"});
        return path.isString() ? path.asString()
                               : "/Library/Widgets/vardle2.wdgt/vardleCore.bundle";
    }
    std::string privateFrameworksPath(const std::string& bundlePath) override {
        return joinPath(bundlePath, "Contents/Frameworks");
    }
    std::unique_ptr<Module> loadFramework(const std::string& path) override {
        bool loaded = false;
        for (auto& name : m_.description().at({"bundle", "frameworks"}).asArray())
            if (name.asString() == lastPathComponent(path)) loaded = true;
        m_.record("load-framework", Json::Object{{"path", path}, {"loaded", loaded}});
        if (!loaded) return nullptr;
        bool notifications = lastPathComponent(path) == "Growl.framework";
        return std::make_unique<MachineModule>(notifications ? &notifications_ : nullptr);
    }

  private:
    DescribedMachine& m_;
    NotificationBridge& notifications_;
};

}  // namespace vardle
