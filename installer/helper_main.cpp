// olvarin-helper install: the privileged steps of the installation, run as root through pkexec.
// It takes nothing from its caller but the word "install": where the driver comes from and
// goes to is fixed when it is built, its environment is dropped, and it works from "/".
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "installer/install_steps.h"

int main(int argc, char** argv) {
    clearenv();
    umask(022);
    if (argc != 2 || std::string(argv[1]) != "install") {
        std::cerr << "usage: olvarin-helper install\n";
        return 2;
    }
    if (geteuid() != 0) {
        std::cerr << "olvarin-helper: must run as root (through pkexec)\n";
        return 2;
    }
    if (chdir("/") != 0) return 1;
    olvarin::InstallPaths paths;
    paths.helper = OLVARIN_HELPER_PATH;
    paths.running = "/proc/self/exe";
    paths.resources = OLVARIN_RESOURCES_DIR;
    paths.extensions = OLVARIN_EXTENSIONS_DIR;
    paths.modulesLoad = OLVARIN_MODULES_LOAD_DIR;
    paths.cpuinfo = "/proc/cpuinfo";
    openlog("olvarin-helper", LOG_PID, LOG_USER);
    return olvarin::runInstallSteps(
        paths, std::cerr, [](const std::string& line) { syslog(LOG_NOTICE, "%s", line.c_str()); });
}
