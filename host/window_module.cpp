#include "host/window_module.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "platform/posix_files.h"

namespace vardle {

namespace {

std::string programFolder() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    buf[n] = 0;
    return deleteLastPathComponent(buf);
}

}  // namespace

int runWindowModule(const PluginApi& api, Machine& machine, EventSink& events,
                    const HostOptions& options) {
    std::string folder = programFolder();
    if (folder.empty()) {
        std::cerr << "vardle-host: can't find the host's own folder for the window's module\n";
        return 1;
    }
    // Beside the program in a build folder; installed, in the package's own folder.
    std::string path = joinPath(folder, kWindowModuleFile);
    if (access(path.c_str(), F_OK) != 0) path = VARDLE_INSTALLED_WINDOW_MODULE;
    // Loaded once and kept: GTK can't be unloaded from a process that has used it.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::cerr << "vardle-host: can't load the window's module: " << dlerror()
                  << "\n(vardle-host serve shows the widget in a browser)\n";
        return 1;
    }
    auto entry = reinterpret_cast<WindowModuleEntry>(dlsym(handle, kWindowModuleEntry));
    if (!entry) {
        std::cerr << "vardle-host: " << path << " has no window entry\n";
        return 1;
    }
    WindowModuleCall call;
    call.api = &api;
    call.machine = &machine;
    call.events = &events;
    call.options = &options;
    return entry(&call);
}

}  // namespace vardle
