// Mavrel: the driver's loader. Installed set-user-id root, so it trusts nothing of its caller:
// it takes no arguments, drops the environment (modprobe obeys MODPROBE_OPTIONS and PATH) and
// loads the one temperature driver that fits the processor.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "installer/install_steps.h"
#include "installer/linux_system.h"

int main(int argc, char**) {
    if (argc != 1) {
        std::cerr << "usage: Mavrel\n";
        return 2;
    }
    clearenv();
    if (geteuid() == 0 && (setgid(0) != 0 || setuid(0) != 0)) return 1;
    olvarin::linux_side::PosixFiles files;
    auto cpuinfo = files.read("/proc/cpuinfo", 1 << 22);
    std::string module = cpuinfo ? olvarin::temperatureModule(*cpuinfo) : "";
    if (module.empty()) {
        std::cerr << "Mavrel: no temperature driver for this processor\n";
        return 1;
    }
    return olvarin::linux_side::spawnAndWait({"/usr/sbin/modprobe", module},
                                             {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"});
}
