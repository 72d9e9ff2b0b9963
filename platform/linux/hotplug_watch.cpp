#include "platform/linux/hotplug_watch.h"

#include <libudev.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vardle::linux_source {

HotplugWatch::HotplugWatch(std::vector<std::string> subsystems)
    : subsystems_(std::move(subsystems)) {
    udev_ = udev_new();
    if (!udev_) return;
    // The kernel's own events: they need no udev daemon (a container has none), and the
    // sysfs files of a device are in place when its event is sent, which is all that is read.
    monitor_ = udev_monitor_new_from_netlink(udev_, "kernel");
    if (!monitor_) return;
    for (auto& s : subsystems_)
        udev_monitor_filter_add_match_subsystem_devtype(monitor_, s.c_str(), nullptr);
    if (udev_monitor_enable_receiving(monitor_) < 0) {
        udev_monitor_unref(monitor_);
        monitor_ = nullptr;
    }
}

HotplugWatch::~HotplugWatch() {
    if (monitor_) udev_monitor_unref(monitor_);
    if (udev_) udev_unref(udev_);
}

bool HotplugWatch::changed() {
    bool any = first_ || !monitor_;
    first_ = false;
    if (!monitor_) return any;
    for (;;) {
        errno = 0;
        udev_device* d = udev_monitor_receive_device(monitor_);
        if (!d) {
            // Events dropped while nobody read: what they said is unknown.
            if (errno == ENOBUFS) any = true;
            break;
        }
        const char* subsystem = udev_device_get_subsystem(d);
        const char* action = udev_device_get_action(d);
        // A "change" event (a battery's charge, a zone's trip point) leaves the folders as
        // they are. The filter above applies to the daemon's events only, so the kernel's
        // are sorted here.
        bool layout =
            action && (std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0 ||
                       std::strcmp(action, "move") == 0);
        if (layout && subsystem &&
            std::find(subsystems_.begin(), subsystems_.end(), subsystem) != subsystems_.end())
            any = true;
        udev_device_unref(d);
    }
    return any;
}

}  // namespace vardle::linux_source
