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
#include "host/window_module.h"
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

// serve and window without --verbose: the terminal stays quiet while they run, and what a
// user must know of the machine is said once, in words.
class QuietSink : public EventSink {
  public:
    void event(const std::string& name, Json fields) override {
        // The core's own line when the power service can't be registered with (no logind on
        // the system bus), once for every page it loads in.
        if (name == "stdout" && fields["text"].asString() == "IORegisterForSystemPower failed" &&
            !toldPower_) {
            toldPower_ = true;
            std::cerr << "vardle-host: no power service (logind on the system bus): the widget "
                         "won't hear the machine go to sleep or wake\n";
        }
    }

  private:
    bool toldPower_ = false;
};

int usage(const std::string& why, const std::string& mode) {
    std::cerr << "vardle-host: " << why << "\n\n" << helpText(mode);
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
    if (!parseHostOptions(argc, argv, options, why)) return usage(why, options.mode);
    if (options.help) {
        std::cout << helpText(options.mode);
        return 0;
    }
    if (options.manpage) {
        std::cout << manualPage();
        return 0;
    }

    PrintingSink printing(options.mode == "repl" ? std::cout : std::cerr);
    QuietSink quiet;
    // A window driven from standard input answers in event lines, so it prints them all.
    bool quietMode = (options.mode == "serve" || options.mode == "window") && !options.verbose &&
                     !options.control;
    EventSink& sink = quietMode ? static_cast<EventSink&>(quiet) : printing;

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
        status = runWindowModule(*plugin.api, *machine, sink, options);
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
