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
};

// nullopt when there is no "cpuN" line at all.
std::optional<ProcStat> parseProcStat(std::string_view text);
// The same into a list kept by the caller, which is emptied first: false when there is no
// "cpuN" line. The other lines (the long interrupt lines among them) are passed over at the
// cost of finding their end.
bool parseProcStatInto(std::string_view text, std::vector<ProcessorTicks>& processors);

// Every mode's ticks of each "cpuN" line at the kernel's width, with the processor's number,
// into a list kept by the caller (emptied first): false when there is no "cpuN" line.
bool parseProcStatModes(std::string_view text, std::vector<ProcessorModeTicks>& processors);

// "btime" of /proc/stat: the boot time in seconds since 1970, read for itself (a file without
// processor lines still has it). A time at or before 1970 is no boot time: nullopt.
std::optional<int64_t> parseBootTime(std::string_view text);

// Clock figures outside these bounds are no processor's: the slowest processor Linux runs on
// is far above 1 MHz, the fastest ever clocked far below 20 GHz. A figure outside them is
// garbage and is passed over, so it can't hide another processor's sound one.
constexpr uint64_t kLowestClockKHz = 1000;
constexpr uint64_t kHighestClockKHz = 20000000;
inline bool isPlausibleClockKHz(uint64_t khz) {
    return khz >= kLowestClockKHz && khz <= kHighestClockKHz;
}

// The one-minute average, the first field of /proc/loadavg.
std::optional<double> parseLoadAverage(std::string_view text);

// The three averages of /proc/loadavg; nullopt unless all three read.
std::optional<LoadAverages> parseLoadAverages(std::string_view text);

// The highest plausible "cpu MHz" of /proc/cpuinfo, each line read for itself.
std::optional<double> highestCpuinfoMHz(std::string_view text);

// What the process-status tool reads of /proc/<pid>/stat.
struct ProcessStat {
    std::string command;  // the name between the parentheses
    uint64_t ticks = 0;   // utime + stime, in clock ticks
    int64_t residentPages = 0;
};
std::optional<ProcessStat> parseProcessStat(std::string_view text);
// The same without a copy of the name: command views the text.
struct ProcessStatView {
    std::string_view command;
    uint64_t ticks = 0;
    int64_t residentPages = 0;
};
std::optional<ProcessStatView> parseProcessStatView(std::string_view text);

}  // namespace vardle::linux_source
