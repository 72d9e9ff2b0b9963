#include "host/window/run_window.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <iostream>
#include <memory>

#include "host/page_bridge.h"
#include "host/page_server.h"
#include "host/serve.h"
#include "host/window/widget_window.h"
#include "host/window/window_control.h"

namespace vardle {

namespace {

// The widget layer of the window: the page hears every notification as a served page does,
// and the one that brings the widget layer forward raises the window; the one that puts it
// away sends the window back below.
class WindowLayer : public WidgetLayer {
  public:
    WindowLayer(WidgetLayer& pages, WidgetWindow& window) : pages_(pages), window_(window) {}
    void postNotification(const std::string& name) override {
        pages_.postNotification(name);
        if (name == "com.apple.dashboard.awake") window_.bringForward();
        if (name == "com.apple.dashboard.dismiss") window_.putBack();
    }

  private:
    WidgetLayer& pages_;
    WidgetWindow& window_;
};

}  // namespace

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
    // The page reaches its core as a served page does, from a server in this process that
    // only this window's view is told the secret of.
    raiseDescriptorLimit();
    PageBridge bridge(api, machine, events);
    if (!options.machineFile.empty()) bridge.followMachineFile(options.machineFile);
    PageServer server(bridge, machine.platform(), root);
    std::string why;
    if (!server.listen(0, why)) {
        std::cerr << "vardle-host: can't serve the window's page: " << why << "\n";
        return 1;
    }
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    {
        WidgetWindow window(events, windowPlaceFile());
        window.onClosed = [loop] { g_main_loop_quit(loop); };
        WindowLayer layer(bridge, window);
        machine.platform().widgetLayer = &layer;
        // On the real machine the core starts the installer, which may post to the widget
        // layer.
        std::unique_ptr<Listener> installer = machine.listenForWidgetNotifications(layer);
        if (!machine.followsWallClock()) bridge.followWallClock();
        std::unique_ptr<WindowControl> control;
        if (options.control) control = std::make_unique<WindowControl>(window, events);

        // Interrupted, the window closes as the user closes it, keeping its place.
        auto stop = [](gpointer w) -> gboolean {
            static_cast<WidgetWindow*>(w)->close();
            return G_SOURCE_CONTINUE;
        };
        guint interrupt = g_unix_signal_add(SIGINT, stop, &window);
        guint terminate = g_unix_signal_add(SIGTERM, stop, &window);
        window.show(server.address(), "http://127.0.0.1:" + std::to_string(server.port()));
        g_main_loop_run(loop);
        g_source_remove(interrupt);
        g_source_remove(terminate);
        control.reset();
        installer.reset();
        machine.platform().widgetLayer = &bridge;
        // The window and its view go first; the bridge then releases every core still open.
    }
    g_main_loop_unref(loop);
    return 0;
}

}  // namespace vardle
