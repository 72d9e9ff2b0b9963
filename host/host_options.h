// The host's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vardle {

struct HostOptions {
    std::string mode;  // call, repl, serve, window or metrics
    std::string machineFile;
    std::string home;
    std::string bundlePath;
    std::string procRoot = "/proc";
    std::string sysRoot = "/sys";
    std::optional<std::string> makerServer;  // scheme://host:port of the maker's web server
    // serve and window
    std::string widgetFolder;  // the installed widget, served as the page's folder
    // window: requests read from standard input (tests, scripts)
    bool control = false;
    // serve
    int port = 0;  // 0: any free port
    bool openBrowser = false;
    // metrics
    std::string listen = "127.0.0.1:9747";
    std::string tokenFile;  // the bearer token a scraper must send; needed off loopback
    // call
    std::string operation;
    std::vector<std::string> arguments;
};

bool parseHostOptions(int argc, char** argv, HostOptions& options, std::string& why);

}  // namespace vardle
