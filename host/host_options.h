// The host's command line.
#pragma once

#include <string>
#include <vector>

namespace vardle {

struct HostOptions {
    std::string mode;  // call, repl, serve or window
    std::string machineFile;
    std::string home;
    std::string bundlePath;
    std::string procRoot = "/proc";
    std::string sysRoot = "/sys";
    // serve and window
    std::string widgetFolder;  // the installed widget, served as the page's folder
    // window: requests read from standard input (tests, scripts)
    bool control = false;
    // serve
    int port = 0;  // 0: any free port
    bool openBrowser = false;
    // call
    std::string operation;
    std::vector<std::string> arguments;
};

bool parseHostOptions(int argc, char** argv, HostOptions& options, std::string& why);

}  // namespace vardle
