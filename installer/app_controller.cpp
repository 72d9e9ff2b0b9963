#include "installer/app_controller.h"

#include <iostream>

#include "installer/revision.h"

namespace olvarin {

namespace {

constexpr unsigned kSetUserId = 04000;
constexpr size_t kPropertyListLimit = 1 << 20;

std::string join(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

}  // namespace

AppController::AppController(System& system, Desktop& desktop, Layout layout)
    : system_(system), desktop_(desktop), layout_(std::move(layout)) {}

void AppController::awakeFromNib() {
    // Resources by name and type: "Sundrel" of type "kext", and "Mavrel".
    std::string kext = join(layout_.resources, "Sundrel.kext");
    std::string mavrel = join(layout_.resources, "Mavrel");
    kextPath_ = system_.files->isDirectory(kext) ? kext : "";
    auto loader = system_.files->status(mavrel);
    mavrelPath_ = loader && !loader->isDirectory ? mavrel : "";

    bool installed = isDriverInstalled();
    bool loaded = isDriverLoaded();
    if (installed && loaded) {
        cancel();
        return;
    }
    if (installed) {
        loadExtension();
        cancel();
        return;
    }
    // The user must act: without a display nobody can, so say why and quit rather than wait.
    if (!desktop_.openMainWindow()) {
        desktop_.terminate();
        return;
    }
    windowOpen_ = true;
    desktop_.beep();
    system_.widgetLayer->postNotification(kDismissNotification);
    desktop_.activateIgnoringOtherApps();
}

bool AppController::isDriverInstalled() {
    // An application folder without its resources has nothing to install from.
    if (kextPath_.empty() || mavrelPath_.empty()) return false;
    // The loader is kept set-user-id root in the root-owned extensions folder, never where
    // the user could replace it; a link there does not count.
    auto loader = system_.files->status(layout_.installedLoader);
    if (!loader || loader->isLink || !loader->isRegular || !(loader->mode & kSetUserId))
        return false;
    if (!system_.files->isDirectory(layout_.installedKext)) return false;
    auto revision = [&](const std::string& kext) {
        auto bytes = system_.files->read(join(kext, "Contents/Info.plist"), kPropertyListLimit);
        return bytes ? revisionFromPropertyList(*bytes) : 0;
    };
    return revision(layout_.installedKext) >= revision(kextPath_);
}

bool AppController::isDriverLoaded() {
    return system_.kernel->exists(kTemperatureValue);
}

void AppController::loadExtension() {
    system_.programs->runAndWait(layout_.installedLoader, {});
}

void AppController::install() {
    bool installed = isDriverInstalled();
    bool loaded = isDriverLoaded();
    if (installed && loaded) {
        cancel();
        return;
    }
    if (!system_.authority->create()) {
        // Nobody to ask: the window stays, the user may try again or cancel.
        std::cerr << "Olvarin: no authority to ask for an administrator's authorisation\n";
        return;
    }
    Authorization answer = system_.authority->copyRights(kAdminRight);
    desktop_.activateIgnoringOtherApps();
    if (answer == Authorization::Refused || answer == Authorization::Cancelled) {
        // Refused also when no authentication agent could ask: say so, as nothing else will.
        if (answer == Authorization::Refused)
            std::cerr << "Olvarin: the administrator's authorisation was refused; nothing "
                         "was changed\n";
        system_.authority->free();
        cancel();
        return;
    }
    if (!installed) {
        if (kextPath_.empty() || mavrelPath_.empty()) {
            std::cerr << "Olvarin: the application lacks the driver or its loader; reinstall it\n";
            system_.authority->free();
            cancel();
            return;
        }
        int status = system_.helper->runInstallation();
        if (status == PrivilegedHelper::kRefused || status == PrivilegedHelper::kNoAuthorization) {
            // The privilege tool refused: nothing was changed.
            system_.authority->free();
            cancel();
            return;
        }
        if (status != 0) {
            std::string line = "Olvarin: the installation failed (status " +
                               std::to_string(status) + "); it is offered again at next load";
            std::cerr << line << "\n";
            system_.host->log(line);
        }
    }
    system_.host->syncFileSystems();
    system_.host->sleep(1);
    loadExtension();
    system_.authority->free();
    cancel();
}

void AppController::cancel() {
    if (windowOpen_) desktop_.closeMainWindow();
    windowOpen_ = false;
    desktop_.terminate();
}

}  // namespace olvarin
