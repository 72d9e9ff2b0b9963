// The host's counters from /proc: memory pages, processor ticks, the load average. Each file is
// opened once and read again from its start at every query (see RereadFile).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_statistics.h"
#include "platform/posix_files.h"

namespace vardle::linux_source {

class ProcHostStatistics : public HostStatistics {
  public:
    explicit ProcHostStatistics(const std::string& procRoot);
    std::optional<VmStatistics> vmStatistics() override;
    std::optional<std::vector<ProcessorTicks>> processorLoad() override;
    std::optional<double> loadAverage() override;
    std::optional<ProcessorTimes> processorTimes() override;
    std::optional<MemoryBytes> memoryBytes() override;
    std::optional<LoadAverages> loadAverages() override;

  private:
    std::optional<std::string_view> reread(RereadFile& file);

    // Kept open and read again from the start at every query; on a tree, whether any was
    // renamed over is told by the watch.
    ReplacementWatch replaced_;
    RereadFile meminfo_;
    RereadFile stat_;
    RereadFile loadavg_;
    double ticksPerSecond_;
};

}  // namespace vardle::linux_source
