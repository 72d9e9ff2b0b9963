// The privileged half of the installation, run as root by olvarin-helper: copy the driver into
// the extensions folder, give it to root, and put the loader there set-user-id root.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "installer/installer_system.h"

namespace olvarin {

// What the steps run and where. Every path is fixed when the helper is built (under a root in
// tests); none comes from the helper's caller.
struct InstallPaths {
    std::string kextResource;    // the application's Sundrel.kext
    std::string loaderResource;  // the application's Mavrel
    std::string extensions;      // the extensions folder, root's own
    std::string modulesLoad;     // where boot-time module entries go
    std::string cpuinfo;         // the processor's description, for the vendor
    std::string cp = "/bin/cp";
    std::string chown = "/bin/chown";
    std::string chmod = "/bin/chmod";
    // "root:wheel" elsewhere; Debian has no wheel group.
    std::string owner = "root:root";
    unsigned ownerId = 0;

    std::string installedKext() const { return extensions + "/Sundrel.kext"; }
    std::string installedLoader() const { return extensions + "/Mavrel"; }
    std::string modulesLoadEntry() const { return modulesLoad + "/vardle-cpu-temperature.conf"; }
};

// What the steps need beyond reading files.
class HelperTools : public Files {
  public:
    // Runs the tool (argv[0] is its path) with no shell and waits for it to exit: its status,
    // or -1 when it could not be started or was killed.
    virtual int run(const std::vector<std::string>& argv) = 0;
    // Makes the folder and its missing parents (mode 0755).
    virtual bool makeFolders(const std::string& path) = 0;
    // Removes the path, a whole folder without following links in it; true when it is gone.
    virtual bool removeTree(const std::string& path) = 0;
    virtual void log(const std::string& line) = 0;
};

// Runs the steps in order and stops at the first that fails, with one line on err naming it.
// 0 when all went through, 1 otherwise.
int runInstallSteps(const InstallPaths& paths, HelperTools& tools, std::ostream& err);

// The temperature driver of the processor /proc/cpuinfo describes: "coretemp" for Intel,
// "k10temp" for AMD and Hygon, "" for any other or none.
std::string temperatureModule(std::string_view cpuinfo);

}  // namespace olvarin
