// The driver installer is a program of its own. The widget-layer notifications it posts come
// over the session bus as a signal from the owner of its application name, and go to the
// widget layer as the core's own do: to every open page.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/linux/dbus_client.h"
#include "platform/platform.h"
#include "platform/script_host.h"

namespace vardle::linux_source {

class InstallerNotifications : public Listener {
  public:
    explicit InstallerNotifications(WidgetLayer& layer);
    ~InstallerNotifications() override;

  private:
    DBusClient client_;
    uint64_t subscription_ = 0;
};

}  // namespace vardle::linux_source
