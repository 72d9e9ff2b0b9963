#include "host/window/run_window.h"

#include <gtk/gtk.h>
#include <malloc.h>

#include <iostream>
#include <memory>

#include "host/page_bridge.h"
#include "host/page_server.h"
#include "host/serve.h"
#include "host/signal_loop.h"
#include "host/window/widget_window.h"
#include "host/window/window_control.h"

namespace vardle {

int runWindow(const PluginApi& api, Machine& machine, EventSink& events,
              const HostOptions& options) {
    auto folder = widgetFolderOf(options);
    if (!folder) return 2;
    const std::string& root = *folder;
    if (!gtk_init_check()) {
        std::cerr << "vardle-host: no display to show a window on (DISPLAY or WAYLAND_DISPLAY); "
                     "vardle-host serve shows the widget in a browser\n";
        return 2;
    }
    // Each paint of the page hands the window fresh buffers the size of the page: taken from
    // the heap and given back to it, rather than mapped and unmapped (and their pages faulted
    // in) at every paint, as allocations this big otherwise are.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    // The page reaches its core as a served page does, from a server in this process that
    // only this window's view is told the secret of.
    raiseDescriptorLimit();
    PageBridge bridge(api, machine, events);
    if (!options.machineFile.empty()) bridge.machineDriver().followFile(options.machineFile);
    PageServer server(bridge, machine.platform(), root);
    std::string why;
    if (!server.listen(0, why)) {
        std::cerr << "vardle-host: can't serve the window's page: " << why << "\n";
        return 1;
    }
    SignalLoop loop;
    WidgetWindow window(events, windowPlaceFile());
    window.onClosed = [&loop] { loop.quit(); };
    // The page hears every notification as a served page does; the one that brings the widget
    // layer forward raises the window, the one that puts it away sends the window back below.
    bridge.onNotification = [&window](const std::string& name) {
        if (name == "com.apple.dashboard.awake") window.bringForward();
        if (name == "com.apple.dashboard.dismiss") window.putBack();
    };
    // On the real machine the core starts the installer, which may post to the widget layer.
    std::unique_ptr<Listener> installer = machine.listenForWidgetNotifications(bridge);
    if (!machine.followsWallClock()) bridge.machineDriver().followWallClock();
    std::unique_ptr<WindowControl> control;
    if (options.control) control = std::make_unique<WindowControl>(window, events);

    window.show(server.address(), "http://127.0.0.1:" + std::to_string(server.port()));
    // Interrupted, the window closes as the user closes it, keeping its place.
    loop.onSignal([&window] { window.close(); });
    loop.run();
    control.reset();
    installer.reset();
    bridge.onNotification = nullptr;
    // The window and its view go first (declared after the bridge); the bridge then releases
    // every core still open.
    return 0;
}

}  // namespace vardle
