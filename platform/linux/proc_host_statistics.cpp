#include "platform/linux/proc_host_statistics.h"

#include "platform/linux/proc_memory.h"
#include "platform/linux/proc_processors.h"
#include "platform/linux/proc_text.h"
#include "platform/posix_files.h"

namespace vardle::linux_source {

std::optional<VmStatistics> ProcHostStatistics::vmStatistics() {
    auto text = PosixFiles::readLimited(proc_ + "/meminfo", kProcFileLimit);
    if (!text) return std::nullopt;
    return parseMeminfo(*text);
}

std::optional<std::vector<ProcessorTicks>> ProcHostStatistics::processorLoad() {
    auto text = PosixFiles::readLimited(proc_ + "/stat", kProcFileLimit);
    if (!text) return std::nullopt;
    auto stat = parseProcStat(*text);
    if (!stat) return std::nullopt;
    return std::move(stat->processors);
}

// /proc/loadavg rather than getloadavg(3), which reads the same file: the proc root stays a
// setting, so fixture trees work.
std::optional<double> ProcHostStatistics::loadAverage() {
    auto text = PosixFiles::readLimited(proc_ + "/loadavg", 4096);
    if (!text) return std::nullopt;
    return parseLoadAverage(*text);
}

}  // namespace vardle::linux_source
