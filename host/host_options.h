// The host's command line: one table of modes and options, which the parser, the help and the
// manual page all read.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vardle {

struct HostOptions {
    std::string mode;  // call, repl, serve, window or metrics
    // --help: the help of the mode (or of every mode) goes to standard output.
    bool help = false;
    // --manpage: the manual page, in roff.
    bool manpage = false;
    std::string machineFile;
    std::string home;
    std::string bundlePath;
    std::string procRoot = "/proc";
    std::string sysRoot = "/sys";
    std::optional<std::string> makerServer;  // scheme://host:port of the maker's web server
    // serve and window
    std::string widgetFolder;  // the installed widget, served as the page's folder
    bool verbose = false;      // the event lines on standard error
    // window: requests read from standard input (tests, scripts)
    bool control = false;
    // serve
    int port = 0;  // 0: any free port
    bool openBrowser = false;
    bool holdClock = false;  // a described machine's clock moves only when told
    // metrics
    std::string listen = "127.0.0.1:9747";
    std::string tokenFile;  // the bearer token a scraper must send; needed off loopback
    // call
    std::string operation;
    std::vector<std::string> arguments;
};

// False with why when the line can't be used (an unknown mode or option among them); mode is
// then set when the mode was known, so that its help can be shown.
bool parseHostOptions(int argc, char** argv, HostOptions& options, std::string& why);

// The modes and their options; one mode's alone when mode names one.
std::string helpText(const std::string& mode = "");
// The manual page vardle-host(1), in roff: every mode and option.
std::string manualPage();

}  // namespace vardle
