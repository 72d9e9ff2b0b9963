// The window module's one exported entry, which the host calls through dlsym.
#include <iostream>

#include "host/window/run_window.h"
#include "host/window_module.h"

extern "C" __attribute__((visibility("default"))) int vardle_window_run(
    const vardle::WindowModuleCall* call) {
    // A module of another build would read the host's objects with another layout.
    if (!call || call->version != vardle::kWindowModuleVersion ||
        call->optionsSize != sizeof(vardle::HostOptions) ||
        call->apiSize != sizeof(vardle::PluginApi)) {
        std::cerr << "vardle-host: the window's module is from another build of vardle-host\n";
        return 1;
    }
    return vardle::runWindow(*call->api, *call->machine, *call->events, *call->options);
}
