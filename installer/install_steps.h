// The privileged half of the installation, run as root by olvarin-helper: copy the driver into
// the extensions folder and put the loader there set-user-id root, with the driver's boot entry.
//
// Root runs this on an administrator's word, so what it copies must be exactly what root
// installed: the helper itself, every resource and every folder above them must be owned by
// root and writable by root alone, and no link may stand anywhere among them. Each file is
// opened without following links, checked on its descriptor, and copied from that descriptor;
// everything is read and checked before anything is written, so a refusal installs nothing.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

namespace olvarin {

// Where the steps read and write. Every path is fixed when the helper is built (under a
// folder of their own in tests); none comes from the helper's caller.
struct InstallPaths {
    std::string top = "/";    // the checks of the folders above a path go up to this one
    std::string helper;       // the helper program as installed
    std::string running;      // the program actually running ("/proc/self/exe"); "" skips
    std::string resources;    // the application's resources: Sundrel.kext and Mavrel
    std::string extensions;   // the extensions folder, made when missing
    std::string modulesLoad;  // where boot-time module entries go; skipped when missing
    std::string cpuinfo;      // the processor's description, for the vendor
    unsigned owner = 0;       // who alone may own and write everything above: root
    unsigned group = 0;

    std::string installedKext() const { return extensions + "/Sundrel.kext"; }
    std::string installedLoader() const { return extensions + "/Mavrel"; }
    std::string modulesLoadEntry() const { return modulesLoad + "/vardle-cpu-temperature.conf"; }
};

// Checks, then installs. A refusal or failure is one line on err naming the path and why;
// log receives the installed loader's path before it is written. 0 when all went through,
// 1 otherwise.
int runInstallSteps(const InstallPaths& paths, std::ostream& err,
                    const std::function<void(const std::string&)>& log);

}  // namespace olvarin
