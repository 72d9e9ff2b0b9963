// Kernel values from sysfs and /proc: the clock from cpufreq, the boot time from /proc/stat.
// Neither changes while the machine runs, so each is read once: the boot time at its first
// good reading, the highest clock again only when the list of online processors
// (/sys/devices/system/cpu/online) reads differently, as when a processor is plugged in or
// taken offline. That list is one short kept-open file, looked at again at most once in
// recheckSeconds (a processor plugged in shows its clock within that time), so a panel that
// refreshes often pays for it only now and then.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/kernel_values.h"
#include "platform/posix_files.h"

namespace vardle::linux_source {

class HwmonFiles;

class SysfsKernelValues : public KernelValues {
  public:
    SysfsKernelValues(std::string procRoot, std::string sysRoot, double recheckSeconds = 1.0);
    ~SysfsKernelValues() override;
    // Linux publishes no value of this kind: see docs/linux.md.
    std::optional<int32_t> cpuCurrentFrequency() override { return std::nullopt; }
    // The highest cpuinfo_max_freq of all processors; without cpufreq (a virtual machine)
    // the highest "cpu MHz" of /proc/cpuinfo. Figures no processor has are passed over.
    std::optional<uint64_t> cpuFrequencyMax() override;
    std::optional<int64_t> bootTime() override;
    // The processor package temperature of the CPU-temperature driver (coretemp, k10temp,
    // zenpower) or, without one, of the processor's thermal zone; nullopt without either.
    std::optional<std::vector<uint8_t>> cpuTemperature() override;

  private:
    std::optional<uint64_t> readFrequencyMax();

    std::string proc_;
    std::string sys_;
    // The processor package sensors, listed when the chips change, kept open.
    std::unique_ptr<HwmonFiles> hwmon_;
    RereadFile online_;
    double recheckSeconds_;
    double checkedAt_ = 0;  // monotonic seconds of the last look at the online list
    // The online list the clock was found with; nullopt: the list could not be read.
    std::optional<std::string> onlineSeen_;
    bool frequencyKnown_ = false;
    std::optional<uint64_t> frequencyMax_;
    std::optional<int64_t> bootTime_;
};

}  // namespace vardle::linux_source
