// Parsers of the processor figures of /proc: /proc/stat, /proc/loadavg, /proc/cpuinfo and a
// process's /proc/<pid>/stat. Truncated, oversized or garbage input gives nullopt or fewer
// entries, never a crash.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_statistics.h"

namespace vardle::linux_source {

struct ProcStat {
    // One record a "cpuN" line, in the order the kernel lists them (offline processors are
    // left out by the kernel). The kernel's 64-bit counters keep their low 32 bits:
    //   user   = user (guest time is already counted in it)
    //   nice   = nice (guest_nice likewise)
    //   system = system + irq + softirq + steal
    //   idle   = idle + iowait
    // so the four add up to all the time that passed.
    std::vector<ProcessorTicks> processors;
    std::optional<int64_t> bootTime;  // "btime", seconds since 1970
};

// nullopt when there is no "cpuN" line at all.
std::optional<ProcStat> parseProcStat(std::string_view text);

// The one-minute average, the first field of /proc/loadavg.
std::optional<double> parseLoadAverage(std::string_view text);

// The highest "cpu MHz" of /proc/cpuinfo.
std::optional<double> highestCpuinfoMHz(std::string_view text);

// What the process-status tool reads of /proc/<pid>/stat.
struct ProcessStat {
    std::string command;  // the name between the parentheses
    uint64_t ticks = 0;   // utime + stime, in clock ticks
    int64_t residentPages = 0;
};
std::optional<ProcessStat> parseProcessStat(std::string_view text);

}  // namespace vardle::linux_source
