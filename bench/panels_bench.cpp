// Each panel operation on this machine beside its floor: the bare reads of the same data, in
// the same binary and run. The floor reads each file the panel's facts come from with one pread
// of a descriptor kept open into a buffer kept between readings, the cheapest way Linux gives
// them, and parses nothing. The facts that can't change while the machine runs (the highest
// clock, the boot time) are read once by the panel, so they are no part of the floor either.
//
// The process list is measured in processor time, as the machine pays it: the tool's (a child
// process, from its resource use) and the host's, against one bare pass over /proc.
//
// VARDLE_BENCH_TREES names the folder bench/make_trees.py wrote; the rows that grow with the
// processors and the processes read those trees. script/bench runs everything and prints the
// ratios.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "bench/by_turns.h"
#include "bench/real_machine.h"
#include "core/vardle_core.h"
#include "platform/linux/glib_clock.h"
#include "platform/linux/linux_machine.h"
#include "platform/linux/proc_host_statistics.h"
#include "platform/linux/proc_processors.h"
#include "platform/linux/spawned_processes.h"
#include "platform/linux/sysfs_kernel_values.h"
#include "processor/process_list.h"
#include "processor/processor_panel.h"
#include "tests/support/test_machine.h"

extern char** environ;

using namespace vardle;
using namespace vardle::linux_source;
using namespace vardle::testing;

namespace {

using bench::buildDir;
using bench::NoEvents;
using bench::RealMachine;

std::string toolPath() {
    return joinPath(buildDir(), "bundle/vardleCore.bundle/Contents/Linux/vardle-ps");
}

std::string tree(const std::string& name) {
    const char* root = std::getenv("VARDLE_BENCH_TREES");
    return root ? joinPath(root, name) : std::string();
}

RealMachine& real() {
    static RealMachine m;
    return m;
}

ScriptValue call(const char* name, const ScriptValue::Array& args) {
    bool known = false;
    return real().core->invoke(name, args, known);
}

using bench::BareFile;
using bench::byTurns;

// --- the processor panel -------------------------------------------------------------------

void ProcessorPanel(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(call("updateProcessor_", {ScriptValue(0)}));
}
BENCHMARK(ProcessorPanel);

// Where the panel's time goes: the platform's readings alone, each.
void ProcessorReading(benchmark::State& state) {
    Platform& p = real().machine->platform();
    int which = static_cast<int>(state.range(0));
    for (auto _ : state) {
        if (which == 0) benchmark::DoNotOptimize(p.hostStatistics->processorLoad());
        if (which == 1) benchmark::DoNotOptimize(p.hostStatistics->loadAverage());
        if (which == 2) benchmark::DoNotOptimize(p.kernelValues->cpuFrequencyMax());
        if (which == 3) benchmark::DoNotOptimize(p.kernelValues->bootTime());
        if (which == 4) benchmark::DoNotOptimize(p.clock->now());
    }
}
BENCHMARK(ProcessorReading)->DenseRange(0, 4);

// The parsing of one /proc/stat text alone, and the panel's formatting alone.
void ProcessorParsing(benchmark::State& state) {
    std::string text = PosixFiles::readLimited("/proc/stat", 1 << 20).value_or("");
    std::vector<ProcessorTicks> ticks;
    for (auto _ : state) benchmark::DoNotOptimize(parseProcStatInto(text, ticks));
}
BENCHMARK(ProcessorParsing);

// /proc/stat gives the ticks, /proc/loadavg the load.
void ProcessorFloor(benchmark::State& state) {
    static BareFile stat("/proc/stat"), load("/proc/loadavg");
    for (auto _ : state) benchmark::DoNotOptimize(stat.read() + load.read());
}
BENCHMARK(ProcessorFloor);

void ProcessorByTurns(benchmark::State& state) {
    static BareFile stat("/proc/stat"), load("/proc/loadavg");
    byTurns(
        state, [] { benchmark::DoNotOptimize(call("updateProcessor_", {ScriptValue(0)})); },
        [] { benchmark::DoNotOptimize(stat.read() + load.read()); });
}
BENCHMARK(ProcessorByTurns);

// The panel's own readings of /proc/stat and /proc/loadavg beside the floor's: what reading
// and parsing cost without the panel's formatting.
void ProcessorReadingsByTurns(benchmark::State& state) {
    static BareFile stat("/proc/stat"), load("/proc/loadavg");
    HostStatistics& host = *real().machine->platform().hostStatistics;
    byTurns(
        state,
        [&] {
            benchmark::DoNotOptimize(host.processorLoad());
            benchmark::DoNotOptimize(host.loadAverage());
        },
        [] { benchmark::DoNotOptimize(stat.read() + load.read()); });
}
BENCHMARK(ProcessorReadingsByTurns);

// --- the memory panel ----------------------------------------------------------------------

void MemoryPanel(benchmark::State& state) {
    ScriptValue::Array args{ScriptValue(state.range(0) != 0)};
    for (auto _ : state) benchmark::DoNotOptimize(call("updateMemory_", args));
}
BENCHMARK(MemoryPanel)->Arg(0)->Arg(1);

// /proc/meminfo gives the pages; /proc/swaps the swap areas when they are measured.
void MemoryFloor(benchmark::State& state) {
    static BareFile meminfo("/proc/meminfo"), swaps("/proc/swaps");
    bool swap = state.range(0) != 0;
    for (auto _ : state) benchmark::DoNotOptimize(meminfo.read() + (swap ? swaps.read() : 0));
}
BENCHMARK(MemoryFloor)->Arg(0)->Arg(1);

void MemoryByTurns(benchmark::State& state) {
    static BareFile meminfo("/proc/meminfo"), swaps("/proc/swaps");
    bool swap = state.range(0) != 0;
    ScriptValue::Array args{ScriptValue(swap)};
    byTurns(
        state, [&] { benchmark::DoNotOptimize(call("updateMemory_", args)); },
        [&] { benchmark::DoNotOptimize(meminfo.read() + (swap ? swaps.read() : 0)); });
}
BENCHMARK(MemoryByTurns)->Arg(0)->Arg(1);

// --- the process list ----------------------------------------------------------------------

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double cpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

double ownCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// One list as the page asks for it: the host starts the tool, reads its output on the main
// loop and makes the page's list. The time is the processor time of both.
void ProcessList(benchmark::State& state) {
    NoEvents events;
    SpawnedProcesses processes(toolPath(), events);
    double tool = 0, host = 0;
    for (auto _ : state) {
        double children0 = cpuSeconds(RUSAGE_CHILDREN), self0 = ownCpuSeconds();
        std::optional<std::string> output;
        processes.startProcessList('r', [&](std::string out) { output = std::move(out); });
        while (!output) g_main_context_iteration(nullptr, TRUE);
        auto list = parseProcessList(firstLines(*output, kProcessListLines), getpid(),
                                     [&](int64_t pid) { return processes.applicationName(pid); });
        benchmark::DoNotOptimize(list);
        double t = cpuSeconds(RUSAGE_CHILDREN) - children0, h = ownCpuSeconds() - self0;
        tool += t;
        host += h;
        state.SetIterationTime(t + h);
    }
    state.counters["tool_us"] = benchmark::Counter(tool * 1e6 / state.iterations());
    state.counters["host_us"] = benchmark::Counter(host * 1e6 / state.iterations());
}
BENCHMARK(ProcessList)->UseManualTime()->Iterations(4)->Unit(benchmark::kMicrosecond);

// The floor: one pass over the processes, each stat file opened, read and closed, nothing
// parsed, in processor time.
size_t barePass(const std::string& root) {
    DIR* dir = opendir(root.c_str());
    if (!dir) return 0;
    int dirfd = ::dirfd(dir);
    char buffer[4096], relative[300];
    size_t bytes = 0;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
        std::snprintf(relative, sizeof relative, "%s/stat", e->d_name);
        int fd = ::openat(dirfd, relative, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) bytes += static_cast<size_t>(n);
        ::close(fd);
    }
    closedir(dir);
    return bytes;
}

void ProcessPassFloor(benchmark::State& state) {
    for (auto _ : state) {
        double t0 = ownCpuSeconds();
        benchmark::DoNotOptimize(barePass("/proc"));
        state.SetIterationTime(ownCpuSeconds() - t0);
    }
}
BENCHMARK(ProcessPassFloor)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The host's part of a list alone: the 20 lines turned into the page's entries, each with its
// application-name lookup.
void ProcessListParse(benchmark::State& state) {
    NoEvents events;
    SpawnedProcesses processes(toolPath(), events);
    std::optional<std::string> output;
    processes.startProcessList('r', [&](std::string out) { output = std::move(out); });
    while (!output) g_main_context_iteration(nullptr, TRUE);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            parseProcessList(firstLines(*output, kProcessListLines), getpid(),
                             [&](int64_t pid) { return processes.applicationName(pid); }));
}
BENCHMARK(ProcessListParse)->Unit(benchmark::kMicrosecond);

// --- growth on fixture trees ---------------------------------------------------------------

struct TreeProcessor {
    ProcHostStatistics host;
    SysfsKernelValues kernel;
    GLibClock clock;
    NoEvents events;
    SpawnedProcesses processes;
    vardProcessor processor;
    explicit TreeProcessor(const std::string& root)
        : host(root + "/proc"),
          kernel(root + "/proc", root + "/sys"),
          processes(toolPath(), events),
          processor(host, kernel, clock, processes) {
        processor.getProcessorCount();
    }
};

void ProcessorPanelOnTree(benchmark::State& state) {
    std::string root = tree("cpus-" + std::to_string(state.range(0)));
    if (root.empty()) return state.SkipWithError("VARDLE_BENCH_TREES is not set");
    TreeProcessor t(root);
    for (auto _ : state) benchmark::DoNotOptimize(processorPanel(t.processor, 2));
    state.counters["per_processor_ns"] = benchmark::Counter(
        static_cast<double>(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(ProcessorPanelOnTree)->Arg(1)->Arg(16)->Arg(64)->Arg(256);

void ProcessorFloorOnTree(benchmark::State& state) {
    std::string root = tree("cpus-" + std::to_string(state.range(0)));
    if (root.empty()) return state.SkipWithError("VARDLE_BENCH_TREES is not set");
    BareFile stat(root + "/proc/stat"), load(root + "/proc/loadavg");
    for (auto _ : state) benchmark::DoNotOptimize(stat.read() + load.read());
}
BENCHMARK(ProcessorFloorOnTree)->Arg(1)->Arg(16)->Arg(64)->Arg(256);

// The tool alone on a tree of processes, in its processor time (its half-second pause costs
// none).
double runTool(const std::string& root) {
    std::string tool = toolPath();
    char* argv[] = {tool.data(), const_cast<char*>("r"), const_cast<char*>(root.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int failed = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return 0;
    int status = 0;
    rusage u{};
    wait4(pid, &status, 0, &u);
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

void ProcessToolOnTree(benchmark::State& state) {
    std::string root = tree("procs-" + std::to_string(state.range(0)));
    if (root.empty()) return state.SkipWithError("VARDLE_BENCH_TREES is not set");
    for (auto _ : state) state.SetIterationTime(runTool(root + "/proc"));
}
BENCHMARK(ProcessToolOnTree)
    ->Arg(200)
    ->Arg(1000)
    ->Arg(3000)
    ->UseManualTime()
    ->Iterations(4)
    ->Unit(benchmark::kMicrosecond);

void ProcessPassFloorOnTree(benchmark::State& state) {
    std::string root = tree("procs-" + std::to_string(state.range(0)));
    if (root.empty()) return state.SkipWithError("VARDLE_BENCH_TREES is not set");
    for (auto _ : state) {
        double t0 = ownCpuSeconds();
        benchmark::DoNotOptimize(barePass(root + "/proc"));
        state.SetIterationTime(ownCpuSeconds() - t0);
    }
}
BENCHMARK(ProcessPassFloorOnTree)
    ->Arg(200)
    ->Arg(1000)
    ->Arg(3000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
