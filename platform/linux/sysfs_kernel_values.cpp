#include "platform/linux/sysfs_kernel_values.h"

#include <glib.h>
#include <time.h>

#include <algorithm>
#include <cmath>

#include "platform/linux/hwmon.h"
#include "platform/linux/proc_processors.h"
#include "platform/linux/proc_text.h"
#include "platform/linux/sysfs_values.h"
#include "platform/posix_files.h"

namespace vardle::linux_source {

SysfsKernelValues::SysfsKernelValues(std::string procRoot, std::string sysRoot,
                                     double recheckSeconds)
    : proc_(std::move(procRoot)),
      sys_(std::move(sysRoot)),
      online_(sys_ + "/devices/system/cpu/online", 4096),
      recheckSeconds_(recheckSeconds) {}

namespace {

double monotonicSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

std::optional<uint64_t> SysfsKernelValues::cpuFrequencyMax() {
    // Found again only when the online processors changed (or at the first call). A machine
    // without the list (a fixture tree, an old kernel) keeps the clock of its first call.
    double now = monotonicSeconds();
    if (frequencyKnown_ && now - checkedAt_ < recheckSeconds_ && now >= checkedAt_)
        return frequencyMax_;
    checkedAt_ = now;
    auto online = online_.read();
    bool same = online ? onlineSeen_ && *onlineSeen_ == *online : !onlineSeen_;
    if (frequencyKnown_ && same) return frequencyMax_;
    if (online)
        onlineSeen_ = std::string(*online);
    else
        onlineSeen_.reset();
    frequencyMax_ = readFrequencyMax();
    frequencyKnown_ = true;
    return frequencyMax_;
}

std::optional<uint64_t> SysfsKernelValues::readFrequencyMax() {
    std::optional<uint64_t> best;
    std::string cpus = sys_ + "/devices/system/cpu";
    if (GDir* dir = g_dir_open(cpus.c_str(), 0, nullptr)) {
        while (const char* name = g_dir_read_name(dir)) {
            std::string_view n(name);
            if (n.size() < 4 || n.substr(0, 3) != "cpu" || !parseUnsigned(n.substr(3))) continue;
            auto value = readSysfsInteger(cpus + "/" + name + "/cpufreq/cpuinfo_max_freq");
            if (!value || *value <= 0) continue;
            auto khz = static_cast<uint64_t>(*value);
            // Each processor's figure for itself: one that no processor has is passed over.
            if (isPlausibleClockKHz(khz) && (!best || khz * 1000 > *best)) best = khz * 1000;
        }
        g_dir_close(dir);
    }
    if (best) return best;
    auto cpuinfo = PosixFiles::readLimited(proc_ + "/cpuinfo", 8 << 20);
    if (!cpuinfo) return std::nullopt;
    auto mhz = highestCpuinfoMHz(*cpuinfo);
    if (!mhz) return std::nullopt;
    return static_cast<uint64_t>(std::llround(*mhz * 1e6));
}

std::optional<int64_t> SysfsKernelValues::bootTime() {
    // Read until a reading gives one; an unreadable file is tried again at the next call.
    if (bootTime_) return bootTime_;
    auto text = PosixFiles::readLimited(proc_ + "/stat", kProcFileLimit);
    if (!text) return std::nullopt;
    bootTime_ = parseBootTime(*text);
    return bootTime_;
}

SysfsKernelValues::~SysfsKernelValues() = default;

std::optional<std::vector<uint8_t>> SysfsKernelValues::cpuTemperature() {
    // Only the processor drivers' sensors are read: a drive's can take seconds.
    if (!hwmon_) hwmon_ = std::make_unique<HwmonFiles>(sys_);
    auto r = hwmon_->read(true);
    auto t = sortTemperatures(r.chips, r.zones);
    if (t.packages.empty()) return std::nullopt;
    // Whole degrees, rounded, within the byte the value has.
    int64_t degrees = (t.packages.front() + 500) / 1000;
    if (t.packages.front() < 0) degrees = 0;
    return std::vector<uint8_t>{static_cast<uint8_t>(std::clamp<int64_t>(degrees, 0, 255))};
}

}  // namespace vardle::linux_source
