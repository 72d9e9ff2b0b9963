// The window mode's code lives in a module of its own, "vardle-window.so" beside the host's
// program, loaded only when a window is asked for: GTK and WebKit are some 120 shared
// libraries and tens of megabytes of pages that serve, metrics, repl and call never use.
#pragma once

#include <cstddef>

#include "core/plugin_api.h"
#include "host/host_options.h"
#include "platform/events.h"
#include "platform/platform.h"

namespace vardle {

inline constexpr const char* kWindowModuleFile = "vardle-window.so";
inline constexpr const char* kWindowModuleEntry = "vardle_window_run";
// Raised whenever what crosses into the module changes shape.
inline constexpr int kWindowModuleVersion = 1;

// What the host hands the module. C++ objects cross the boundary, so the module must come
// from the same build as the host: the version and the sizes say when it does not.
struct WindowModuleCall {
    int version = kWindowModuleVersion;
    std::size_t optionsSize = sizeof(HostOptions);
    std::size_t apiSize = sizeof(PluginApi);
    const PluginApi* api = nullptr;
    Machine* machine = nullptr;
    EventSink* events = nullptr;
    const HostOptions* options = nullptr;
};
using WindowModuleEntry = int (*)(const WindowModuleCall*);

// Loads the module from beside the host's own program, or installed from the package's own
// folder (never from a search path or a name given on the command line), and runs the window;
// its exit status, 1 when the module can't be loaded.
int runWindowModule(const PluginApi& api, Machine& machine, EventSink& events,
                    const HostOptions& options);

}  // namespace vardle
