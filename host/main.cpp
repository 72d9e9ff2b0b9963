// vardle-host: the widget layer. Loads the plug-in bundle, makes one core per page and
// carries the page's calls to it.
#include <glib.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "host/host_options.h"
#include "host/metrics_endpoint.h"
#include "host/repl.h"
#include "host/serve.h"
#include "host/window/run_window.h"
#include "platform/linux/linux_machine.h"
#include "platform/machine/described_machine.h"
#include "platform/posix_files.h"

using namespace vardle;

namespace {

// Event lines: on standard output in the repl (before the answer), on standard error
// otherwise, so that standard output carries only JSON.
class PrintingSink : public EventSink {
  public:
    explicit PrintingSink(std::ostream& out) : out_(out) {}
    void event(const std::string& name, Json fields) override {
        Json line(Json::Object{{"event", name}});
        for (auto& [k, v] : fields.asObject()) line.set(k, v);
        out_ << line.dump() << '\n' << std::flush;
    }

  private:
    std::ostream& out_;
};

int usage(const std::string& why) {
    std::cerr << "vardle-host: " << why << "\n"
              << "usage: vardle-host call [--machine FILE] [--home DIR] OPERATION [ARG...]\n"
              << "       vardle-host repl [--machine FILE] [--home DIR]\n"
              << "       vardle-host serve [--machine FILE] [--home DIR] [--port N] [--open]\n"
              << "       vardle-host window [--machine FILE] [--home DIR] [--control]\n"
              << "       vardle-host metrics [--machine FILE] [--listen ADDR:PORT] "
                 "[--token-file FILE]\n"
              << "common options: --bundle DIR --proc DIR --sys DIR, --widget DIR (serve, window)\n"
              << "                --maker-server http[s]://host[:port]\n";
    return 2;
}

ScriptValue argumentFromText(const std::string& text) {
    auto parsed = parseJson(text);
    if (auto* j = std::get_if<Json>(&parsed)) return ScriptValue::fromJson(*j);
    return ScriptValue(text);
}

}  // namespace

int main(int argc, char** argv) {
    HostOptions options;
    std::string why;
    if (!parseHostOptions(argc, argv, options, why)) return usage(why);

    PrintingSink sink(options.mode == "repl" ? std::cout : std::cerr);

    LoadedPlugin plugin = loadPlugin(options.bundlePath);
    if (!plugin.api) {
        std::cerr << "vardle-host: can't load the plug-in: " << plugin.error << "\n";
        return 1;
    }

    std::string temporaryHome;
    std::unique_ptr<Machine> machine;
    if (!options.machineFile.empty()) {
        auto text = PosixFiles::readLimited(options.machineFile, 64 << 20);
        if (!text) {
            std::cerr << "vardle-host: can't read " << options.machineFile << "\n";
            return 2;
        }
        auto parsed = parseJson(*text);
        if (auto* e = std::get_if<JsonError>(&parsed)) {
            std::cerr << "vardle-host: " << options.machineFile << ": " << e->message << " at byte "
                      << e->offset << "\n";
            return 2;
        }
        std::string home = options.home;
        if (home.empty()) {
            // A described machine never touches the real home: it gets a fresh one.
            char tmpl[] = "/tmp/vardle-home-XXXXXX";
            if (!mkdtemp(tmpl)) {
                std::cerr << "vardle-host: can't make a home folder\n";
                return 1;
            }
            home = temporaryHome = tmpl;
        }
        Json description = std::get<Json>(parsed);
        if (!description.at({"bundle", "identifier"}).isString()) {
            Json bundle(Json::Object{{"bundle", Json::Object{{"identifier", plugin.identifier}}}});
            description.mergePatch(bundle);
        }
        if (options.makerServer) {
            Json http(Json::Object{{"http", Json::Object{{"server", *options.makerServer}}}});
            description.mergePatch(http);
        }
        machine = std::make_unique<DescribedMachine>(std::move(description), home, &sink);
    } else {
        LinuxOptions linux;
        linux.procRoot = options.procRoot;
        linux.sysRoot = options.sysRoot;
        linux.home = options.home;
        linux.bundlePath = plugin.bundlePath;
        linux.bundleIdentifier = plugin.identifier;
        linux.makerServer = options.makerServer;
        machine = makeLinuxMachine(linux, sink);
    }

    int status = 0;
    if (options.mode == "serve") {
        status = runServe(*plugin.api, *machine, sink, options);
    } else if (options.mode == "window") {
        status = runWindow(*plugin.api, *machine, sink, options);
    } else if (options.mode == "metrics") {
        status = runMetrics(*plugin.api, *machine, sink, options);
    } else {
        Session session(*plugin.api, *machine, sink);
        if (options.mode == "repl") {
            runRepl(session, std::cin, std::cout);
        } else {
            ScriptValue::Array args;
            for (auto& a : options.arguments) args.push_back(argumentFromText(a));
            auto result = session.call(options.operation, args, why);
            if (!result) {
                std::cerr << "vardle-host: " << why << "\n";
                status = 2;
            } else {
                std::cout << result->toJson().dump() << "\n";
            }
            session.close();
        }
    }
    machine.reset();
    if (!temporaryHome.empty()) PosixFiles("").removeTree(temporaryHome);
    return status;
}
