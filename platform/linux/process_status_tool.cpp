// vardle-ps: the process-status tool of the process list. Lists every process with its
// processor use over the last half second, its identifier, resident kilobytes and command
// name, sorted by the one argument: "m" by resident memory, anything else by processor use.
// A lifetime average would put a process that began spinning a moment ago far down the list,
// so the processor column is measured over a short interval instead.
#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/linux/proc_processors.h"
#include "platform/linux/proc_text.h"
#include "platform/posix_files.h"

using namespace vardle;
using namespace vardle::linux_source;

namespace {

constexpr double kIntervalSeconds = 0.5;

std::map<long, ProcessStat> readProcesses(long self) {
    std::map<long, ProcessStat> all;
    DIR* dir = opendir("/proc");
    if (!dir) return all;
    while (dirent* e = readdir(dir)) {
        auto pid = parseUnsigned(e->d_name);
        if (!pid || *pid == 0 || *pid > 1u << 30 || static_cast<long>(*pid) == self) continue;
        auto text = PosixFiles::readLimited("/proc/" + std::string(e->d_name) + "/stat", 4096);
        if (!text) continue;
        if (auto s = parseProcessStat(*text)) all[static_cast<long>(*pid)] = std::move(*s);
    }
    closedir(dir);
    return all;
}

double monotonic() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Bytes outside printable ASCII become "?", as the procps tools print them: one process with
// a name in another script must not make the whole output unreadable as ASCII text.
std::string printable(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
    return out;
}

struct Row {
    long pid;
    double percent;
    long long kilobytes;
    std::string command;
};

}  // namespace

int main(int argc, char** argv) {
    bool byMemory = argc > 1 && std::string(argv[1]) == "m";
    long self = static_cast<long>(getpid());
    double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
    long long pageKilobytes = sysconf(_SC_PAGESIZE) / 1024;

    double t0 = monotonic();
    auto before = readProcesses(self);
    timespec pause{0, static_cast<long>(kIntervalSeconds * 1e9)};
    nanosleep(&pause, nullptr);
    auto after = readProcesses(self);
    double elapsed = monotonic() - t0;
    if (elapsed <= 0) elapsed = kIntervalSeconds;

    std::vector<Row> rows;
    for (auto& [pid, now] : after) {
        auto it = before.find(pid);
        // A process born during the interval spent all its ticks within it.
        uint64_t earlier =
            it == before.end() || it->second.ticks > now.ticks ? 0 : it->second.ticks;
        double percent = static_cast<double>(now.ticks - earlier) / ticksPerSecond / elapsed * 100;
        rows.push_back({pid, percent, now.residentPages * pageKilobytes, printable(now.command)});
    }
    std::stable_sort(rows.begin(), rows.end(), [byMemory](const Row& a, const Row& b) {
        return byMemory ? a.kilobytes > b.kilobytes : a.percent > b.percent;
    });

    std::printf(" %%CPU   PID    RSS COMMAND\n");
    for (auto& r : rows)
        std::printf("%5.1f %5ld %6lld %s\n", r.percent, r.pid, r.kilobytes, r.command.c_str());
    return 0;
}
