// serve: the page in a real browser.
#pragma once

#include <optional>
#include <string>

#include "host/host_options.h"
#include "host/plugin_loader.h"
#include "platform/events.h"
#include "platform/platform.h"

namespace vardle {

// The folder the page is served from (--widget, else the installed widget in the home), or
// nullopt, said on standard error, when there is none.
std::optional<std::string> widgetFolderOf(const HostOptions& options);

// Serves the widget folder on loopback until interrupted; returns the exit status.
int runServe(const PluginApi& api, Machine& machine, EventSink& events, const HostOptions& options);

}  // namespace vardle
