/*
 * Builds the core, loads it into a page and takes it down again. The constructor makes the
 * samplers and starts watching volumes; initWithWebView then adds the update checks, installer,
 * web view, notification module, cache folders and power events, in that order. The volumes, the
 * power events and the notification bridge call back into the core, so the destructor withdraws it
 * from them before it frees the samplers. Alert permission and the power connection live in the
 * process state, which the cores share.
 */
#include "core/vardle_core.h"

#include "alerts/growl_alerts.h"
#include "alerts/update_check.h"
#include "battery/vard_battery.h"
#include "core/process_state.h"
#include "core/script_args.h"
#include "format/vard_wrapper.h"
#include "memory/vard_memory.h"
#include "network/vard_network.h"
#include "processor/vard_processor.h"
#include "sensors/vard_sensors.h"
#include "storage/vard_storage.h"

#ifndef VARDLE_BUNDLE_IDENTIFIER
#define VARDLE_BUNDLE_IDENTIFIER "org.vardle.vardleCore"
#endif

namespace vardle {

const char* pluginBundleIdentifier() {
    return VARDLE_BUNDLE_IDENTIFIER;
}

// The order matters: alert type 3 reads index 2, "High temperature".
const std::array<const char*, 5> vardleCore::kNotificationNames = {
    "High load average", "Out of free memory", "High temperature", "Traffic counters reset",
    "Battery is low"};

bool vardleCore::growlEnabled() {
    return processState().growlEnabled;
}
uint32_t vardleCore::rootPort() {
    return processState().root_port;
}

// Keeps only a reference to the platform, which therefore has to outlive the core. The volume
// observer comes last, since its callback uses storage_.
vardleCore::vardleCore(const Platform& platform) : platform_(platform) {
    processor_ = std::make_unique<vardProcessor>(*platform.hostStatistics, *platform.kernelValues,
                                                 *platform.clock, *platform.processes);
    memory_ = std::make_unique<vardMemory>(*platform.hostStatistics, *platform.swapFiles);
    storage_ = std::make_unique<vardStorage>(*platform.volumes, *platform.diskImageTool,
                                             *platform.propertyLists, *platform.systemLog);
    network_ =
        std::make_unique<vardNetwork>(*platform.interfaces, *platform.clock, platform.wirelessCard,
                                      platform.bluetooth, platform.sounds);
    battery_ = std::make_unique<vardBattery>(*platform.deviceRegistry, *platform.powerSources,
                                             *platform.clock);
    sensors_ = std::make_unique<vardSensors>(*platform.controllerKeys, *platform.deviceRegistry,
                                             *platform.kernelValues);
    wrapper_ = std::make_unique<vardWrapper>();
    // The volume notifications: a mount or an unmount reads the disk-image list anew.
    volumeObserver =
        platform.volumes->observeMounts([this] { storage_->updateMountedDiskImages(); });
}

std::string vardleCore::cachesDir(Files& files) {
    return joinPath(files.homeDirectory(), "Library/Caches/vardle2");
}

std::unique_ptr<vardleCore> vardleCore::initWithWebView(const Platform& platform,
                                                        WebView* webView) {
    // Logged ahead of the constructor, because building the samplers already asks for the disk
    // images.
    platform.systemLog->log("vardleCore loaded (Version 1.96)");
    processState().growlEnabled = true;
    auto core = std::make_unique<vardleCore>(platform);
    for (size_t i = 0; i < kNotificationNames.size(); ++i)
        core->notifications[i] = kNotificationNames[i];
    core->updateData = std::make_unique<UpdateChecks>(*core);

    // The installer stands beside the plug-in bundle and decides for itself whether it has
    // anything to do; a failure to open it is ignored.
    if (auto bundle = platform.bundles->bundlePathForIdentifier(pluginBundleIdentifier()))
        platform.workspace->openFile(joinPath(deleteLastPathComponent(*bundle), "Olvarin.app"));

    core->webViewObject = webView;
    core->wrapper_->setWebView(webView);

    std::string frameworks =
        platform.bundles->privateFrameworksPath(platform.bundles->coreBundlePath());
    core->growlFramework = platform.bundles->loadFramework(joinPath(frameworks, "Growl.framework"));
    // A module without the bridge's entry is not the notification module.
    if (core->growlFramework)
        core->notificationBridge_ = core->growlFramework->notificationBridge();
    // The bridge comes from the module, so growlFramework has to stay loaded for as long as this
    // pointer is used.
    if (core->notificationBridge_) {
        core->notificationBridge_->setDelegate(core.get());
        core->noGrowl = false;
    } else {
        // Also drops a module that did load but has no bridge.
        core->growlFramework.reset();
        platform.systemLog->log("Could not load Growl.framework for vardle2");
        core->noGrowl = true;
    }

    core->prepareCaches();
    core->registerForSystemPower();
    return core;
}

void vardleCore::prepareCaches() {
    Files& files = *platform_.files;
    std::string caches = cachesDir(files);
    // A Linux home has no "Library/Caches" of its own: the folders above the cache directory
    // are made too.
    if (!files.exists(caches)) createDirectoryWithParents(files, caches);
    std::string icons = joinPath(caches, "Icons");
    if (!files.exists(icons)) files.createDirectory(icons);
    // Disk icons start empty at each load, while other files in Icons stay. Whatever stands at
    // this path is removed, a plain file too, so that the folder can be made.
    std::string disks = joinPath(caches, "Icons/Disks");
    if (files.exists(disks)) files.removeTree(disks);
    files.createDirectory(disks);
    files.removeTree(joinPath(files.homeDirectory(), "Library/Application Support/vardle2/Caches"));
}

void vardleCore::registerForSystemPower() {
    PowerEvents& power = *platform_.powerEvents;
    uint32_t& root_port = processState().root_port;
    int& rootPortUsers = processState().rootPortUsers;
    // The first core opens the connection. If that fails the count stays 0, and the next core to
    // load tries again.
    if (rootPortUsers == 0) root_port = power.openConnection();
    if (root_port != 0) {
        // Counted as soon as the connection is there, even if the notifier then fails, so that the
        // teardown still gives up this core's share.
        ++rootPortUsers;
        usesRootPort = true;
        notifierObject = power.registerNotifier(
            root_port,
            [this](uint32_t message, intptr_t argument) { sleepCallback(message, argument); });
    }
    if (root_port != 0 && notifierObject != 0) {
        power.attach(notifierObject);
    } else {
        platform_.standardOutput->puts("IORegisterForSystemPower failed");
    }
}

void vardleCore::sleepCallback(uint32_t message, intptr_t argument) {
    switch (static_cast<PowerMessage>(message)) {
        case PowerMessage::CanSystemSleep:
        case PowerMessage::SystemWillSleep:
            // Alerts go off before the answer, because the system may go to sleep once it is
            // allowed to.
            processState().growlEnabled = false;
            // The argument identifies the power change being answered, so it goes back as it came.
            platform_.powerEvents->allowPowerChange(processState().root_port, argument);
            return;
        case PowerMessage::SystemHasPoweredOn:
            // The timer's action belongs to the class, not to this core: it may fire after
            // the core is gone.
            platform_.clock->addTimer(15.0, [] { processState().growlEnabled = true; });
            return;
        default:
            return;
    }
}

// Undoes only what this core registered, so it does nothing for a core made without
// initWithWebView or on a second call. The notifier goes before the connection it was registered
// on.
void vardleCore::deregisterFromSystemPower() {
    PowerEvents& power = *platform_.powerEvents;
    if (notifierObject != 0) {
        power.detach(notifierObject);
        power.deregister(notifierObject);
        notifierObject = 0;
    }
    if (usesRootPort) {
        usesRootPort = false;
        ProcessState& state = processState();
        // With two cores the count goes from 2 to 1 to 0, and only the last step closes the
        // connection.
        if (--state.rootPortUsers == 0) {
            power.closeConnection(state.root_port);
            state.root_port = 0;
        }
    }
}

void vardleCore::windowScriptObjectAvailable(WindowScriptObject& window) {
    window.setValue("vardleCore", this);
}

// Gives the page a function that runs the text passed to it; without a web view nothing happens.
void vardleCore::finishInit() {
    if (webViewObject) webViewObject->evaluate("var blaBlaHOAsidj = function (xxx) { eval(xxx); }");
}

vardleCore::~vardleCore() {
    // The power and volume callbacks hold this core's address, and the volume one uses storage_,
    // so both end before the samplers are freed.
    deregisterFromSystemPower();
    platform_.volumes->stopObserving(volumeObserver);
    // No click reaches a core that is gone.
    if (notificationBridge_) notificationBridge_->removeDelegate(this);
    // Samplers go in creation order; the processor sampler cancels its process lists in
    // flight, so none reaches this core once it is gone.
    processor_.reset();
    memory_.reset();
    storage_.reset();
    network_.reset();
    battery_.reset();
    sensors_.reset();
    wrapper_.reset();
    updateData.reset();
}

UpdateChecks& vardleCore::updateChecks() {
    if (!updateData) updateData = std::make_unique<UpdateChecks>(*this);
    return *updateData;
}

NotificationRegistration vardleCore::registrationDictionaryForGrowl() {
    // The vardle:: is needed: the bare name would find this member, which hides the free function.
    return vardle::registrationDictionaryForGrowl(*this);
}

void vardleCore::growlNotificationWasClicked(int64_t clickContext) {
    vardle::growlNotificationWasClicked(*this, clickContext);
}

void vardleCore::takeProcessesList(ScriptValue::Array list) {
    // Wrapping the list in a ScriptValue picks the other overload; a bare array would call this
    // one again.
    takeProcessesList(ScriptValue(std::move(list)));
}

void vardleCore::takeProcessesList(const ScriptValue& list) {
    if (webViewObject) webViewObject->callFunction("takeProcessesList", {list});
}

}  // namespace vardle
