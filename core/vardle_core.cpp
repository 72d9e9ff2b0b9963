#include "core/vardle_core.h"

#ifndef VARDLE_BUNDLE_IDENTIFIER
#define VARDLE_BUNDLE_IDENTIFIER "org.vardle.vardleCore"
#endif

namespace vardle {

namespace {

// Alerts are allowed: set at load, cleared before sleep, set again 15 seconds after wake.
bool growlEnabledFlag = false;
// The power-manager connection, opened by the first core of the process and closed with the
// last one, so that one core's teardown never closes it under the others.
uint32_t root_port = 0;
int rootPortUsers = 0;

}  // namespace

const char* pluginBundleIdentifier() {
    return VARDLE_BUNDLE_IDENTIFIER;
}

const std::array<const char*, 5> vardleCore::kNotificationNames = {
    "High load average", "Out of free memory", "High temperature", "Traffic counters reset",
    "Battery is low"};

bool vardleCore::growlEnabled() {
    return growlEnabledFlag;
}
uint32_t vardleCore::rootPort() {
    return root_port;
}

vardleCore::vardleCore(const Platform& platform) : platform_(platform) {
    memory = std::make_unique<vardMemory>(*platform.hostStatistics, *platform.swapFiles);
}

std::string vardleCore::cachesDir(Files& files) {
    return joinPath(files.homeDirectory(), "Library/Caches/vardle2");
}

std::unique_ptr<vardleCore> vardleCore::initWithWebView(const Platform& platform,
                                                        WebView* webView) {
    platform.systemLog->log("vardleCore loaded (Version 1.96)");
    growlEnabledFlag = true;
    auto core = std::make_unique<vardleCore>(platform);
    for (size_t i = 0; i < kNotificationNames.size(); ++i)
        core->notifications[i] = kNotificationNames[i];
    core->updateData = std::make_unique<std::vector<uint8_t>>();

    // The installer stands beside the plug-in bundle and decides for itself whether it has
    // anything to do; a failure to open it is ignored.
    if (auto bundle = platform.bundles->bundlePathForIdentifier(pluginBundleIdentifier()))
        platform.workspace->openFile(joinPath(deleteLastPathComponent(*bundle), "Olvarin.app"));

    core->webViewObject = webView;

    std::string frameworks =
        platform.bundles->privateFrameworksPath(platform.bundles->coreBundlePath());
    core->growlFramework = platform.bundles->loadFramework(joinPath(frameworks, "Growl.framework"));
    if (core->growlFramework) {
        core->noGrowl = false;
    } else {
        platform.systemLog->log("Could not load Growl.framework for vardle2");
        core->noGrowl = true;
    }

    core->prepareCaches();
    core->registerForSystemPower();
    return core;
}

namespace {

void createDirectoryWithParents(Files& files, const std::string& path) {
    std::string parent = deleteLastPathComponent(path);
    if (!parent.empty() && parent != path && !files.exists(parent))
        createDirectoryWithParents(files, parent);
    files.createDirectory(path);
}

}  // namespace

void vardleCore::prepareCaches() {
    Files& files = *platform_.files;
    std::string caches = cachesDir(files);
    // A Linux home has no "Library/Caches" of its own: the folders above the cache directory
    // are made too.
    if (!files.exists(caches)) createDirectoryWithParents(files, caches);
    std::string icons = joinPath(caches, "Icons");
    if (!files.exists(icons)) files.createDirectory(icons);
    std::string disks = joinPath(caches, "Icons/Disks");
    if (files.exists(disks)) files.removeTree(disks);
    files.createDirectory(disks);
    files.removeTree(joinPath(files.homeDirectory(), "Library/Application Support/vardle2/Caches"));
}

void vardleCore::registerForSystemPower() {
    PowerEvents& power = *platform_.powerEvents;
    if (rootPortUsers == 0) root_port = power.openConnection();
    if (root_port != 0) {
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
            growlEnabledFlag = false;
            platform_.powerEvents->allowPowerChange(root_port, argument);
            return;
        case PowerMessage::SystemHasPoweredOn:
            // The timer's action belongs to the class, not to this core: it may fire after
            // the core is gone.
            platform_.clock->addTimer(15.0, [] { growlEnabledFlag = true; });
            return;
        default:
            return;
    }
}

void vardleCore::deregisterFromSystemPower() {
    PowerEvents& power = *platform_.powerEvents;
    if (notifierObject != 0) {
        power.detach(notifierObject);
        power.deregister(notifierObject);
        notifierObject = 0;
    }
    if (usesRootPort) {
        usesRootPort = false;
        if (--rootPortUsers == 0) {
            power.closeConnection(root_port);
            root_port = 0;
        }
    }
}

void vardleCore::windowScriptObjectAvailable(WindowScriptObject& window) {
    window.setValue("vardleCore", this);
}

void vardleCore::finishInit() {
    if (webViewObject) webViewObject->evaluate("var blaBlaHOAsidj = function (xxx) { eval(xxx); }");
}

vardleCore::~vardleCore() {
    deregisterFromSystemPower();
    // Samplers go in creation order.
    memory.reset();
    updateData.reset();
}

}  // namespace vardle

#include "memory/memory_panel.h"

namespace vardle {

ScriptValue vardleCore::updateMemory(bool measureSwap) {
    return ScriptValue(memoryPanel(*memory, measureSwap));
}

}  // namespace vardle
