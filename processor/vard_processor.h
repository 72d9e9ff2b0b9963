// The processor sampler: per-processor shares from tick counters, the processor count, load
// average, clock speed and uptime, and the process list.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/host_statistics.h"
#include "platform/kernel_values.h"
#include "platform/processes.h"
#include "platform/script_value.h"
#include "processor/process_list_delegate.h"

namespace vardle {

// One processor's counters, kept as the host hands them over.
using cpuTicks = ProcessorTicks;

// Shares in percent: user[0] is the latest, user[1] and user[2] the two samples before.
struct cpuUsage {
    std::array<float, 3> user{};
    std::array<float, 3> system{};
    std::array<float, 3> nice{};
};

// The latest shares of one processor, unsmoothed.
struct ProcessorShares {
    float user = 0;
    float system = 0;
    float nice = 0;
};

class vardProcessor {
  public:
    static constexpr int kSlots = 8;

    vardProcessor(HostStatistics& host, KernelValues& kernel, Clock& clock, Processes& processes);
    // Requests still in flight are cancelled: no list reaches a destroyed sampler.
    ~vardProcessor();
    vardProcessor(const vardProcessor&) = delete;
    vardProcessor& operator=(const vardProcessor&) = delete;

    // One sample of every processor; false leaves the previous counters and shares in place.
    bool updateProcessor();
    float getProcessorUsageUser(int32_t index) const;
    float getProcessorUsageSystem(int32_t index) const;
    float getProcessorUsageNice(int32_t index) const;
    // The machine's processor count capped at 2; 0 when it can't be read.
    int32_t getProcessorCount();
    // The one-minute load average; 0 when it can't be read.
    float getProcessorLoad();
    int32_t getProcessorFrequencyMHz();
    int32_t getProcessorUptime();

    // The latest shares of every processor of the machine, the eighth and beyond included.
    const std::vector<ProcessorShares>& allProcessorShares() const { return allShares; }

    // Starts the process-status tool; the list goes to the delegate when its output has been
    // read. Only an ASCII letter chooses the order: any other character gives "r".
    bool getProcessListWithDelegate(ProcessListDelegate* delegate, char sortBy);

    int16_t processorsCount = 0;
    std::array<cpuTicks, kSlots> lastUsage{};
    std::array<cpuUsage, kSlots> currentPercentage{};
    ProcessListDelegate* delegate = nullptr;
    int32_t minCpuFreq = 1000;
    int32_t maxCpuFreq = 1300;

  private:
    void dataFromTask(uint64_t token, const std::string& output);
    float grouped(const std::array<float, 3> cpuUsage::*field, int32_t index) const;

    HostStatistics& host_;
    KernelValues& kernel_;
    Clock& clock_;
    Processes& processes_;
    // Counters and shares of all processors, for the processors the 8 slots don't hold.
    std::vector<cpuTicks> allLastUsage;
    std::vector<ProcessorShares> allShares;
    // The requests in flight: the sampler's token and the platform's request id.
    std::map<uint64_t, uint64_t> inFlight;
    uint64_t nextToken = 1;
};

}  // namespace vardle
