// The real machine: every service from the running Linux system.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace vardle {

struct LinuxOptions {
    std::string procRoot = "/proc";  // fixture trees stand in for the real ones in tests
    std::string sysRoot = "/sys";
    std::string home;        // the home directory ($HOME, or the host's --home)
    std::string bundlePath;  // the plug-in bundle the host loaded
    std::string bundleIdentifier;
    // The maker's web server, read by parseServerSetting; nullopt: none is asked.
    std::optional<std::string> makerServer;
};

std::unique_ptr<Machine> makeLinuxMachine(const LinuxOptions& options, EventSink& events);

}  // namespace vardle
