#include "host/host_options.h"

#include <cstdlib>
#include <cstring>

#include "host/plugin_loader.h"
#include "platform/http.h"

namespace vardle {

bool parseHostOptions(int argc, char** argv, HostOptions& o, std::string& why) {
    if (argc < 2) {
        why = "no mode given";
        return false;
    }
    o.mode = argv[1];
    if (o.mode != "call" && o.mode != "repl" && o.mode != "serve" && o.mode != "window" &&
        o.mode != "metrics") {
        why = "unknown mode " + o.mode;
        return false;
    }
    if (const char* h = std::getenv("HOME")) o.home = h;
    bool homeGiven = false;
    o.bundlePath = defaultBundlePath();
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) {
                why = a + " needs a value";
                return false;
            }
            into = argv[++i];
            return true;
        };
        if (!o.operation.empty()) {
            o.arguments.push_back(a);  // everything after the operation is its arguments
        } else if (a == "--machine") {
            if (!value(o.machineFile)) return false;
        } else if (a == "--home") {
            if (!value(o.home)) return false;
            homeGiven = true;
        } else if (a == "--bundle") {
            if (!value(o.bundlePath)) return false;
        } else if (a == "--proc") {
            if (!value(o.procRoot)) return false;
        } else if (a == "--sys") {
            if (!value(o.sysRoot)) return false;
        } else if (a == "--maker-server") {
            std::string server;
            if (!value(server)) return false;
            o.makerServer = parseServerSetting(server);
            if (!o.makerServer) {
                why = "--maker-server takes http://host[:port] or https://host[:port]";
                return false;
            }
        } else if (a == "--widget" && (o.mode == "serve" || o.mode == "window")) {
            if (!value(o.widgetFolder)) return false;
        } else if (a == "--port" && o.mode == "serve") {
            std::string p;
            if (!value(p)) return false;
            char* end = nullptr;
            long n = std::strtol(p.c_str(), &end, 10);
            if (p.empty() || *end || n < 0 || n > 65535) {
                why = "--port takes a number from 0 to 65535";
                return false;
            }
            o.port = static_cast<int>(n);
        } else if (a == "--listen" && o.mode == "metrics") {
            if (!value(o.listen)) return false;
        } else if (a == "--token-file" && o.mode == "metrics") {
            if (!value(o.tokenFile)) return false;
        } else if (a == "--open" && o.mode == "serve") {
            o.openBrowser = true;
        } else if (a == "--control" && o.mode == "window") {
            o.control = true;
        } else if (a.rfind("--", 0) == 0) {
            why = "unknown option " + a;
            return false;
        } else if (o.mode == "call") {
            o.operation = a;
        } else {
            why = "unexpected argument " + a;
            return false;
        }
    }
    if (o.mode == "call" && o.operation.empty()) {
        why = "call needs an operation";
        return false;
    }
    // A described machine without --home gets a fresh home; the real one uses $HOME.
    if (!homeGiven && !o.machineFile.empty()) o.home.clear();
    if (o.home.empty() && o.machineFile.empty()) {
        why = "no home folder: set HOME or give --home";
        return false;
    }
    return true;
}

}  // namespace vardle
