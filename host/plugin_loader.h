// Loads the plug-in bundle's code at run time.
#pragma once

#include <string>

#include "core/plugin_api.h"

namespace vardle {

struct LoadedPlugin {
    const PluginApi* api = nullptr;
    std::string bundlePath;
    std::string identifier;
    std::string error;  // why it could not be loaded
};

// The bundle holds "Contents/Info.json" ({"identifier": ..., "executable": ...}) and its code
// in "Contents/Linux/<executable>".
LoadedPlugin loadPlugin(const std::string& bundlePath);

// The bundle beside the host's own program: "<program folder>/bundle/vardleCore.bundle".
std::string defaultBundlePath();

}  // namespace vardle
