// Olvarin: makes sure the CPU temperature driver is installed and loaded. The plug-in starts
// it at every load with no arguments; it quits at once when there is nothing to do.
//
//   Olvarin [--root DIR] [--click install|cancel] [--screenshot FILE]
//
// --root puts every absolute path of the machine under DIR (tests); --click and --screenshot
// act on the window once it shows.
#include <unistd.h>

#include <iostream>
#include <string>

#include "installer/app_controller.h"
#include "installer/gtk_desktop.h"
#include "installer/linux_system.h"

using namespace olvarin;

namespace {

std::string ownFolder() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string path(buf, static_cast<size_t>(n));
    auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

int usage() {
    std::cerr << "usage: Olvarin [--root DIR] [--click install|cancel] [--screenshot FILE]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string root;
    GtkDesktop::Options options;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) return usage();
        std::string value = argv[++i];
        if (a == "--root")
            root = value;
        else if (a == "--click" && (value == "install" || value == "cancel"))
            options.click = value;
        else if (a == "--screenshot")
            options.screenshot = value;
        else
            return usage();
    }

    // The application folder holds the program, its interface file and its resources.
    std::string resources = ownFolder() + "/Contents/Resources";
    options.interfaceFile = resources + "/olvarin.ui";
    Layout layout;
    layout.resources = resources;
    layout.installedKext = root + OLVARIN_EXTENSIONS_DIR "/Sundrel.kext";
    layout.installedLoader = root + OLVARIN_EXTENSIONS_DIR "/Mavrel";

    GtkDesktop desktop(options);
    linux_side::PosixFiles files;
    linux_side::HwmonKernelValues kernel(root);
    linux_side::SpawnedPrograms programs;
    linux_side::PolkitAuthority authority(OLVARIN_ACTION_ID);
    linux_side::PkexecHelper helper(root + "/usr/bin/pkexec", OLVARIN_HELPER_PATH);
    linux_side::SessionBusWidgetLayer widgetLayer([&] { return desktop.connection(); });
    linux_side::ProcessHost host;
    System system{&files, &kernel, &programs, &authority, &helper, &widgetLayer, &host};

    AppController controller(system, desktop, layout);
    desktop.setController(&controller);
    controller.awakeFromNib();
    return desktop.run();
}
