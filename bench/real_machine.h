// This machine as the host makes it, with the core the page calls: what the benchmarks that
// call panels through the core share.
#pragma once

#include <glib.h>

#include <memory>
#include <string>

#include "core/vardle_core.h"
#include "platform/linux/linux_machine.h"
#include "tests/support/test_machine.h"

namespace vardle::bench {

class NoEvents : public EventSink {
  public:
    void event(const std::string&, Json) override {}
};

// The folder of this binary: the build's bundle with the process-status tool is beside it.
inline std::string buildDir() {
    char* self = g_file_read_link("/proc/self/exe", nullptr);
    std::string dir = deleteLastPathComponent(self ? self : "");
    g_free(self);
    return dir;
}

struct RealMachine {
    testing::TempHome home;
    NoEvents events;
    std::unique_ptr<Machine> machine;
    testing::RecordingPage page;
    std::unique_ptr<vardleCore> core;
    RealMachine() {
        LinuxOptions o;
        o.home = home.path();
        o.bundlePath = joinPath(buildDir(), "bundle/vardleCore.bundle");
        o.bundleIdentifier = "org.vardle.vardleCore";
        machine = makeLinuxMachine(o, events);
        machine->platform().widgetLayer = &page;
        core = vardleCore::initWithWebView(machine->platform(), &page);
        bool known = false;
        core->invoke("getProcessorCount", {}, known);
    }
};

}  // namespace vardle::bench
