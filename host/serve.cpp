#include "host/serve.h"

#include <glib.h>

#include <iostream>
#include <memory>

#include "host/browser_start.h"
#include "host/page_bridge.h"
#include "host/page_server.h"
#include "host/signal_loop.h"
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
    if (options.holdClock && machine.followsWallClock()) {
        std::cerr << "vardle-host: --hold-clock holds a described machine's clock (--machine); "
                     "the real machine's is the wall clock\n";
        return 2;
    }
    auto folder = widgetFolderOf(options);
    if (!folder) return 2;
    const std::string& root = *folder;
    // Every connection is a descriptor: take all the process may have, so that the cap on
    // connections, not the limit, is what a flood meets.
    raiseDescriptorLimit();
    PageBridge bridge(api, machine, events);
    if (!options.machineFile.empty()) bridge.machineDriver().followFile(options.machineFile);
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
    // Held, it moves only when the bridge is told to (the advance request), so that a page's
    // figures and times can be checked however slowly a browser loads it.
    if (!machine.followsWallClock() && !options.holdClock) bridge.machineDriver().followWallClock();
    SignalLoop loop;
    // The address last: once it is out, the host is whole (what it holds at rest included).
    std::cout << server.address() << "\n" << std::flush;
    if (options.openBrowser && !browser.open(server.address(), why))
        std::cerr << "vardle-host: " << why << "; open the address above yourself\n";
    loop.run();
    return 0;
}

}  // namespace vardle
