// Word from the kernel that devices of some classes came or went (hwmon chips, thermal zones,
// power supplies), so that their folders are listed again only then and not at every reading.
#pragma once

#include <string>
#include <vector>

struct udev;
struct udev_monitor;

namespace vardle::linux_source {

class HotplugWatch {
  public:
    // Watches the kernel's device events of these subsystems ("hwmon", "power_supply").
    explicit HotplugWatch(std::vector<std::string> subsystems);
    ~HotplugWatch();
    HotplugWatch(const HotplugWatch&) = delete;
    HotplugWatch& operator=(const HotplugWatch&) = delete;

    // Whether a device of those subsystems was added or removed since the last call: one
    // receive that does not wait. True at the first call, after events were lost (the
    // socket's queue overflowed), and always when the events can't be received at all (a
    // sandbox without the kernel's event socket): the caller then lists at every reading.
    bool changed();

  private:
    std::vector<std::string> subsystems_;
    struct udev* udev_ = nullptr;
    struct udev_monitor* monitor_ = nullptr;
    bool first_ = true;
};

}  // namespace vardle::linux_source
