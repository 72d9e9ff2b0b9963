// olvarin-helper install: the privileged steps of the installation, run as root through pkexec.
// It takes no paths from its caller: where the driver comes from and goes to is fixed when it
// is built, and its only argument is the word "install".
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "installer/install_steps.h"
#include "installer/linux_system.h"

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]) != "install") {
        std::cerr << "usage: olvarin-helper install\n";
        return 2;
    }
    if (geteuid() != 0) {
        std::cerr << "olvarin-helper: must run as root (through pkexec)\n";
        return 2;
    }
    clearenv();
    umask(022);
    olvarin::InstallPaths paths;
    paths.kextResource = OLVARIN_RESOURCES_DIR "/Sundrel.kext";
    paths.loaderResource = OLVARIN_RESOURCES_DIR "/Mavrel";
    paths.extensions = OLVARIN_EXTENSIONS_DIR;
    paths.modulesLoad = OLVARIN_MODULES_LOAD_DIR;
    paths.cpuinfo = "/proc/cpuinfo";
    olvarin::linux_side::PosixFiles tools;
    return olvarin::runInstallSteps(paths, tools, std::cerr);
}
