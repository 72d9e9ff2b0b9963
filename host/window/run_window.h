// window: the widget on the desktop, in a window of its own.
#pragma once

#include "host/host_options.h"
#include "host/plugin_loader.h"
#include "platform/events.h"
#include "platform/platform.h"

namespace vardle {

// Shows the widget folder's page in a window until the window is closed; returns the exit
// status (2 when there is no display to show it on).
int runWindow(const PluginApi& api, Machine& machine, EventSink& events,
              const HostOptions& options);

}  // namespace vardle
