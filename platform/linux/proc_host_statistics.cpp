#include "platform/linux/proc_host_statistics.h"

#include <unistd.h>

#include "platform/linux/proc_memory.h"
#include "platform/linux/proc_processors.h"
#include "platform/linux/proc_text.h"
#include "platform/posix_files.h"

namespace vardle::linux_source {

ProcHostStatistics::ProcHostStatistics(const std::string& procRoot)
    : meminfo_(procRoot + "/meminfo", kProcFileLimit, &replaced_),
      stat_(procRoot + "/stat", kProcFileLimit, &replaced_),
      loadavg_(procRoot + "/loadavg", 4096, &replaced_),
      ticksPerSecond_(static_cast<double>(sysconf(_SC_CLK_TCK))) {
    // The kernel's USER_HZ; every Linux port has a positive one, 100 on the usual ones.
    if (!(ticksPerSecond_ > 0)) ticksPerSecond_ = 100;
}

// Each query reads one file, so each is a round of readings of its own: one look at the watch
// (which makes no call on procfs, where nothing is watched) in place of a look at the file.
std::optional<std::string_view> ProcHostStatistics::reread(RereadFile& file) {
    replaced_.check();
    return file.read();
}

std::optional<VmStatistics> ProcHostStatistics::vmStatistics() {
    auto text = reread(meminfo_);
    if (!text) return std::nullopt;
    return parseMeminfo(*text);
}

std::optional<std::vector<ProcessorTicks>> ProcHostStatistics::processorLoad() {
    auto text = reread(stat_);
    if (!text) return std::nullopt;
    std::vector<ProcessorTicks> processors;
    if (!parseProcStatInto(*text, processors)) return std::nullopt;
    return processors;
}

// /proc/loadavg rather than getloadavg(3), which reads the same file: the proc root stays a
// setting, so fixture trees work.
std::optional<double> ProcHostStatistics::loadAverage() {
    auto text = reread(loadavg_);
    if (!text) return std::nullopt;
    return parseLoadAverage(*text);
}

std::optional<ProcessorTimes> ProcHostStatistics::processorTimes() {
    auto text = reread(stat_);
    if (!text) return std::nullopt;
    ProcessorTimes times;
    times.ticksPerSecond = ticksPerSecond_;
    if (!parseProcStatModes(*text, times.processors)) return std::nullopt;
    return times;
}

std::optional<MemoryBytes> ProcHostStatistics::memoryBytes() {
    auto text = reread(meminfo_);
    if (!text) return std::nullopt;
    return parseMemoryBytes(*text);
}

std::optional<LoadAverages> ProcHostStatistics::loadAverages() {
    auto text = reread(loadavg_);
    if (!text) return std::nullopt;
    return parseLoadAverages(*text);
}

}  // namespace vardle::linux_source
