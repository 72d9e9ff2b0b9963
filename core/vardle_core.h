// The central object of the plug-in: owns the samplers, publishes itself to the page and
// routes the page's calls to its operations.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "processor/process_list_delegate.h"

namespace vardle {

// The samplers and the update checks are only named here: each area includes its own
// sampler's header, so a change to one sampler rebuilds that area and the core's own file,
// not every file that reaches the core.
class vardProcessor;
class vardMemory;
class vardStorage;
class vardNetwork;
class vardBattery;
class vardSensors;
class vardWrapper;
class UpdateChecks;

// The plug-in's own bundle identifier, a build setting.
const char* pluginBundleIdentifier();

class vardleCore : public ScriptObject, public ProcessListDelegate, public NotificationDelegate {
  public:
    // init: the samplers, without web view, cache preparation or power registration.
    explicit vardleCore(const Platform& platform);
    // initWithWebView: every step of a load, in order. Returns the core also when the power
    // registration failed: it then works without power events.
    static std::unique_ptr<vardleCore> initWithWebView(const Platform& platform, WebView* webView);
    // dealloc.
    ~vardleCore() override;

    vardleCore(const vardleCore&) = delete;
    vardleCore& operator=(const vardleCore&) = delete;

    void windowScriptObjectAvailable(WindowScriptObject& window);
    void finishInit();
    // The home directory joined with "Library/Caches/vardle2".
    static std::string cachesDir(Files& files);

    // The samplers, for the areas' operation entries.
    vardProcessor& processor() { return *processor_; }
    vardMemory& memory() { return *memory_; }
    vardStorage& storage() { return *storage_; }
    vardNetwork& network() { return *network_; }
    vardBattery& battery() { return *battery_; }
    vardSensors& sensors() { return *sensors_; }

    // Hands the list to the page's "takeProcessesList"; without a web view it is dropped.
    void takeProcessesList(ScriptValue::Array list) override;
    void takeProcessesList(const ScriptValue& list);

    // The processor units the page was last told of (getProcessorCount), which the processor
    // panel shows.
    int32_t processorCount = 0;

    // ScriptObject: the page's calls.
    ScriptValue invoke(std::string_view scriptName, const ScriptValue::Array& args,
                       bool& known) override;
    bool isSelectorExcluded(std::string_view) const override { return false; }
    bool isKeyExcluded(std::string_view) const override { return true; }
    std::vector<std::string> scriptNames() const override;

    // The notification bridge of the loaded module; nullptr when it did not load.
    NotificationBridge* notificationBridge() const { return notificationBridge_; }
    // NotificationDelegate: the notification service's calls.
    NotificationRegistration registrationDictionaryForGrowl() override;
    void growlNotificationWasClicked(int64_t clickContext) override;

    // Made by initWithWebView; a core made without it gets them at first use.
    UpdateChecks& updateChecks();

    // What the page sees, for tests.
    WebView* webView() const { return webViewObject; }
    bool growlMissing() const { return noGrowl; }
    const Platform& platform() const { return platform_; }

    // The alert names, indexed by alert type minus one.
    static const std::array<const char*, 5> kNotificationNames;

    // Process-wide values, shared by every core of the process.
    static bool growlEnabled();
    static uint32_t rootPort();

  private:
    void prepareCaches();
    void registerForSystemPower();
    void deregisterFromSystemPower();
    void sleepCallback(uint32_t message, intptr_t argument);

    // The system's own fields keep its names: the samplers (with a trailing underscore, as
    // their accessors take the plain names), processorCount above, notifications,
    // webViewObject, noGrowl, notifierObject and updateData (the update checks in place of the
    // answer buffer). Ours, for this platform: platform_, usesRootPort, growlFramework,
    // volumeObserver and notificationBridge_.
    const Platform& platform_;

    // Samplers, in creation order.
    std::unique_ptr<vardProcessor> processor_;
    std::unique_ptr<vardMemory> memory_;
    std::unique_ptr<vardStorage> storage_;
    std::unique_ptr<vardNetwork> network_;
    std::unique_ptr<vardBattery> battery_;
    std::unique_ptr<vardSensors> sensors_;
    std::unique_ptr<vardWrapper> wrapper_;

    std::array<std::string, 5> notifications;
    WebView* webViewObject = nullptr;
    bool noGrowl = false;
    uint64_t notifierObject = 0;
    bool usesRootPort = false;
    // The update checks in flight, each with its own answer buffer.
    std::unique_ptr<UpdateChecks> updateData;
    std::unique_ptr<Module> growlFramework;
    uint64_t volumeObserver = 0;
    NotificationBridge* notificationBridge_ = nullptr;
};

}  // namespace vardle
