// What the busiest processes' icons cost on the real machine: naming a process's application
// (installed entries kept between calls, the /proc files of the process read) against the
// floor of reading those same /proc files; and a log entry appended against a bare append of
// the same bytes. Ratios within one run, so they hold on a noisy machine.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "desktop/log_file.h"
#include "platform/linux/desktop_entries.h"
#include "platform/linux/theme_index.h"
#include "tests/support/test_machine.h"

using namespace vardle;
using namespace vardle::linux_source;
using namespace vardle::testing;

namespace {

const std::string& ownProc() {
    static const std::string base = "/proc/" + std::to_string(getpid());
    return base;
}

void ProcessFilesFloor(benchmark::State& state) {
    for (auto _ : state)
        for (const char* f : {"/cgroup", "/environ", "/root/.flatpak-info", "/cmdline"})
            benchmark::DoNotOptimize(PosixFiles::readLimited(ownProc() + f, 256 * 1024));
}
BENCHMARK(ProcessFilesFloor);

void ProcessBundle(benchmark::State& state) {
    DesktopEntries entries(standardDataDirs());
    entries.processBundle(getpid());  // the entries are read once
    for (auto _ : state) benchmark::DoNotOptimize(entries.processBundle(getpid()));
}
BENCHMARK(ProcessBundle);

struct LogWorld {
    TempHome home;
    DescribedMachine machine{json(R"({"clock": {"now": 1800000000}})"), home.path()};
};

void BareAppend(benchmark::State& state) {
    LogWorld w;
    PosixFiles files(w.home.path());
    std::string path = w.home / "bare.log";
    files.write(path, "", false);
    std::string line = "2027-01-15 08:00:00 +0000 > a line the page writes\n";
    for (auto _ : state) benchmark::DoNotOptimize(files.append(path, line));
}
BENCHMARK(BareAppend);

void LogEntry(benchmark::State& state) {
    LogWorld w;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            desktop::writeToLog(w.machine.platform(), "a line the page writes", false));
}
BENCHMARK(LogEntry);

}  // namespace

BENCHMARK_MAIN();
