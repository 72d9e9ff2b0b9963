// serve: the page in a real browser.
#pragma once

#include "host/host_options.h"
#include "host/plugin_loader.h"
#include "platform/events.h"
#include "platform/platform.h"

namespace vardle {

// Serves the widget folder on loopback until interrupted; returns the exit status.
int runServe(const PluginApi& api, Machine& machine, EventSink& events, const HostOptions& options);

}  // namespace vardle
