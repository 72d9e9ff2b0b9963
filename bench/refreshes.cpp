// One panel refreshed N times through the core, as the page calls it on this machine, for a
// count of the system calls a refresh makes (bench/syscalls.py runs it under strace and counts
// the calls between the marks it writes).
//   refreshes PANEL N [PAUSE_MS]   PANEL: processor, memory, storage, network, battery, sensors
// A pause between refreshes lets a source that keeps its answer for a moment (the battery's,
// for the three questions of one refresh) read afresh each time, as at the page's pace.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "bench/real_machine.h"

using namespace vardle;

namespace {

struct Call {
    const char* operation;
    ScriptValue::Array args;
};

}  // namespace

int main(int argc, char** argv) {
    const std::map<std::string, Call> panels = {
        {"processor", {"updateProcessor_", {ScriptValue(0)}}},
        {"memory", {"updateMemory_", {ScriptValue(true)}}},
        {"storage", {"updateStorage", {}}},
        {"network", {"updateNetwork_", {ScriptValue(std::string("0"))}}},
        {"battery", {"updateBattery", {}}},
        {"sensors", {"updateSensors_andFans_", {ScriptValue(0), ScriptValue(true)}}},
    };
    bool args = argc == 3 || argc == 4;
    auto panel = args ? panels.find(argv[1]) : panels.end();
    long n = args ? std::strtol(argv[2], nullptr, 10) : -1;
    long pause = argc == 4 ? std::strtol(argv[3], nullptr, 10) : 0;
    if (panel == panels.end() || n < 0 || pause < 0) {
        std::fprintf(
            stderr,
            "usage: refreshes processor|memory|storage|network|battery|sensors N [PAUSE_MS]\n");
        return 2;
    }
    bench::RealMachine real;
    vardleCore* core = real.core.get();
    bool known = false;
    // Three refreshes first: what is listed and opened once is done by then. The marks on
    // standard error bound the refreshes counted in a trace.
    auto refresh = [&] {
        if (pause > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        core->invoke(panel->second.operation, panel->second.args, known);
    };
    for (int i = 0; i < 3; ++i) refresh();
    // The core's start leaves work to threads of its own (opening the installer, the table of
    // applications): let it end, so that what is counted is the refreshes'.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::fputs("refreshes: begin\n", stderr);
    for (long i = 0; i < n; ++i) refresh();
    std::fputs("refreshes: end\n", stderr);
    return known ? 0 : 1;
}
