// The installer's one controller: decides at start-up whether there is anything to do, and
// installs the driver when the user asks.
#pragma once

#include <string>

#include "installer/installer_system.h"

namespace olvarin {

// The right the installation asks for, and the kernel value the loaded driver publishes.
inline constexpr char kAdminRight[] = "system.privilege.admin";
inline constexpr char kTemperatureValue[] = "kern.cpu_temperature";
inline constexpr char kDismissNotification[] = "com.apple.dashboard.dismiss";

class AppController {
  public:
    AppController(System& system, Desktop& desktop, Layout layout);

    // Start-up: finds the resources, then quits, loads and quits, or shows the window.
    void awakeFromNib();
    bool isDriverInstalled();
    bool isDriverLoaded();
    // Runs the loader and waits for it; its exit status is not used.
    void loadExtension();
    // The window's "Install" and "Cancel" buttons.
    void install();
    void cancel();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }

    const std::string& kextPath() const { return kextPath_; }
    const std::string& mavrelPath() const { return mavrelPath_; }

  private:
    System& system_;
    Desktop& desktop_;
    Layout layout_;
    std::string kextPath_;
    std::string mavrelPath_;
    bool windowOpen_ = false;
};

}  // namespace olvarin
