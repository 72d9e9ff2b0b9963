#include "host/serve.h"

#include <glib-unix.h>

#include <iostream>
#include <memory>

#include "host/browser_start.h"
#include "host/page_bridge.h"
#include "host/page_server.h"
#include "host/widget_copy.h"
#include "platform/files.h"

namespace vardle {

std::optional<std::string> widgetFolderOf(const HostOptions& options) {
    std::string root = options.widgetFolder;
    if (root.empty()) {
        root = joinPath(options.home, "Library/Widgets/vardle2.wdgt");
        copyInstalledWidget(VARDLE_INSTALLED_WIDGET_DIR, root, std::cerr);
    }
    if (!g_file_test(root.c_str(), G_FILE_TEST_IS_DIR)) {
        std::cerr << "vardle-host: no widget folder at " << root << " (script/run installs it)\n";
        return std::nullopt;
    }
    return root;
}

int runServe(const PluginApi& api, Machine& machine, EventSink& events,
             const HostOptions& options) {
    auto folder = widgetFolderOf(options);
    if (!folder) return 2;
    const std::string& root = *folder;
    // Every connection is a descriptor: take all the process may have, so that the cap on
    // connections, not the limit, is what a flood meets.
    raiseDescriptorLimit();
    PageBridge bridge(api, machine, events);
    if (!options.machineFile.empty()) bridge.followMachineFile(options.machineFile);
    PageServer server(bridge, machine.platform(), root);
    // On the real machine the core starts the installer, which may post to the widget layer.
    std::unique_ptr<Listener> installer = machine.listenForWidgetNotifications(bridge);
    BrowserStart browser;
    bridge.onFirstOpen = [&browser] { browser.forget(); };
    std::string why;
    if (!server.listen(options.port, why)) {
        std::cerr << "vardle-host: can't serve: " << why << "\n";
        return 1;
    }
    // A described machine keeps its own clock; served, it follows the wall clock so that its
    // timers and completions (the process list) come as on a real machine.
    if (!machine.followsWallClock()) bridge.followWallClock();
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    auto stop = [](gpointer l) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_CONTINUE;
    };
    guint interrupt = g_unix_signal_add(SIGINT, stop, loop);
    guint terminate = g_unix_signal_add(SIGTERM, stop, loop);
    // The address last: once it is out, the host is whole (what it holds at rest included).
    std::cout << server.address() << "\n" << std::flush;
    if (options.openBrowser && !browser.open(server.address(), why))
        std::cerr << "vardle-host: " << why << "; open the address above yourself\n";
    g_main_loop_run(loop);
    g_source_remove(interrupt);
    g_source_remove(terminate);
    g_main_loop_unref(loop);
    return 0;
}

}  // namespace vardle
