#include "processor/vard_processor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "processor/process_list.h"

namespace vardle {

namespace {

// A wrapped 32-bit difference read as signed, so a counter that wrapped since the last
// sample still gives its small positive step.
float difference(uint32_t now, uint32_t before) {
    return static_cast<float>(static_cast<int32_t>(now - before));
}

uint32_t sum(const cpuTicks& t) {
    return t.user + t.system + t.nice + t.idle;
}

// A share of the elapsed ticks in percent. With no tick elapsed there is nothing to share:
// 0, never a division by zero.
float share(float part, float total) {
    return total == 0 ? 0.0f : part / total * 100.0f;
}

}  // namespace

vardProcessor::vardProcessor(HostStatistics& host, KernelValues& kernel, Clock& clock,
                             Processes& processes)
    : host_(host), kernel_(kernel), clock_(clock), processes_(processes) {}

vardProcessor::~vardProcessor() {
    for (auto& [token, request] : inFlight) processes_.cancel(request);
}

bool vardProcessor::updateProcessor() {
    auto load = host_.processorLoad();
    if (!load) return false;
    if (allLastUsage.size() != load->size()) {
        allLastUsage.resize(load->size());
        allShares.resize(load->size());
    }
    for (size_t i = 0; i < load->size(); ++i) {
        const cpuTicks& now = (*load)[i];
        // The first eight processors carry their previous counters in the fixed slots; the
        // rest in the table of all processors.
        cpuTicks& last = i < kSlots ? lastUsage[i] : allLastUsage[i];
        float total = difference(sum(now), sum(last));
        float dU = difference(now.user, last.user);
        float dS = difference(now.system, last.system);
        float dN = difference(now.nice, last.nice);
        ProcessorShares s{share(dU, total), share(dS, total), share(dN, total)};
        allShares[i] = s;
        if (i < kSlots) {
            cpuUsage& u = currentPercentage[i];
            u.user[2] = u.user[1];
            u.user[1] = u.user[0];
            u.user[0] = s.user;
            u.system[0] = s.system;
            u.nice[0] = s.nice;
        }
        last = now;
        allLastUsage[i] = now;
    }
    return true;
}

float vardProcessor::grouped(const std::array<float, 3> cpuUsage::*field, int32_t index) const {
    auto at = [&](int p) { return (currentPercentage[p].*field)[0]; };
    if (processorsCount == 4) return index == 1 ? (at(2) + at(3)) * 0.5f : (at(0) + at(1)) * 0.5f;
    // With eight, display index 1 is the first half and index 0 the second.
    if (processorsCount == 8)
        return index == 1 ? (at(0) + at(1) + at(2) + at(3)) * 0.25f
                          : (at(4) + at(5) + at(6) + at(7)) * 0.25f;
    return at(index);
}

float vardProcessor::getProcessorUsageUser(int32_t index) const {
    if (processorsCount == 4 || processorsCount == 8) return grouped(&cpuUsage::user, index);
    const auto& u = currentPercentage[index].user;
    return (((u[0] + u[1]) + u[2]) + 4 * u[0]) / 7;
}

float vardProcessor::getProcessorUsageSystem(int32_t index) const {
    return grouped(&cpuUsage::system, index);
}

float vardProcessor::getProcessorUsageNice(int32_t index) const {
    return grouped(&cpuUsage::nice, index);
}

int32_t vardProcessor::getProcessorCount() {
    auto load = host_.processorLoad();
    if (!load) return 0;
    uint32_t n = static_cast<uint32_t>(load->size());
    processorsCount = static_cast<int16_t>(n);
    return n <= 2 ? static_cast<int32_t>(n) : 2;
}

float vardProcessor::getProcessorLoad() {
    auto average = host_.loadAverage();
    return average ? static_cast<float>(*average) : 0.0f;
}

int32_t vardProcessor::getProcessorFrequencyMHz() {
    // Products and differences are taken in 64 bits: a kernel value near the 32-bit limit
    // must not overflow on the way.
    auto clamp32 = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    int32_t current = 0;
    if (auto v = kernel_.cpuCurrentFrequency())
        current = clamp32(static_cast<int64_t>(processorsCount / 2) * *v);
    int32_t maxMHz = 0;
    if (auto hz = kernel_.cpuFrequencyMax())
        maxMHz = static_cast<int32_t>(std::min<uint64_t>(*hz / 1000000, INT32_MAX));

    if (current != 0 && current < minCpuFreq) minCpuFreq = current;
    if (current > maxCpuFreq) maxCpuFreq = current;
    if (current <= 0 || maxMHz <= 0) return maxMHz;
    if (maxCpuFreq == minCpuFreq) return current;
    auto span = [](int32_t a, int32_t b) {
        return static_cast<float>(static_cast<int64_t>(a) - static_cast<int64_t>(b));
    };
    float mapped =
        span(maxMHz, minCpuFreq) * (span(current, minCpuFreq) / span(maxCpuFreq, minCpuFreq)) +
        static_cast<float>(minCpuFreq);
    if (!(mapped >= -2147483648.0f && mapped < 2147483648.0f)) return maxMHz;
    return static_cast<int32_t>(mapped);
}

int32_t vardProcessor::getProcessorUptime() {
    double seconds = clock_.now();
    if (!(seconds >= 0 && seconds < 1e15)) return 0;
    int64_t now = static_cast<int64_t>(std::floor(seconds));
    auto boot = kernel_.bootTime();
    // No boot time is known, or none a machine can have: at or before 1970 (0 is the unread
    // value), or after now. Neither gives an uptime, and the difference is only taken when
    // it can't overflow.
    if (!boot || *boot <= 0 || *boot > now) return 0;
    return static_cast<int32_t>(std::min<int64_t>(now - *boot, INT32_MAX));
}

bool vardProcessor::getProcessListWithDelegate(ProcessListDelegate* receiver, char sortBy) {
    delegate = receiver;
    // Each request's completion carries its own token: only output read for one of this
    // sampler's own requests reaches the parser, each request delivers once, and the
    // destructor knows what to cancel.
    uint64_t token = nextToken++;
    uint64_t id = processes_.startProcessList(
        processListSortLetter(sortBy),
        [this, token](std::string output) { dataFromTask(token, output); });
    if (id == 0) return false;
    inFlight[token] = id;
    return true;
}

void vardProcessor::dataFromTask(uint64_t token, const std::string& output) {
    if (inFlight.erase(token) == 0) return;
    // The tool lists every process; the first lines are all that is read.
    auto list = parseProcessList(firstLines(output, kProcessListLines), processes_.ownPid(),
                                 [this](int64_t pid) { return processes_.applicationName(pid); });
    if (list && delegate) delegate->takeProcessesList(std::move(*list));
}

}  // namespace vardle
