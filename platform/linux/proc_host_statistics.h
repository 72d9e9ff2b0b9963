// The host's counters from /proc: memory pages, processor ticks, the load average.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/host_statistics.h"

namespace vardle::linux_source {

class ProcHostStatistics : public HostStatistics {
  public:
    explicit ProcHostStatistics(std::string procRoot) : proc_(std::move(procRoot)) {}
    std::optional<VmStatistics> vmStatistics() override;
    std::optional<std::vector<ProcessorTicks>> processorLoad() override;
    std::optional<double> loadAverage() override;

  private:
    std::string proc_;
};

}  // namespace vardle::linux_source
