// Kernel values from sysfs and /proc: the clock from cpufreq, the boot time from /proc/stat.
#pragma once

#include <string>

#include "platform/kernel_values.h"

namespace vardle::linux_source {

class SysfsKernelValues : public KernelValues {
  public:
    SysfsKernelValues(std::string procRoot, std::string sysRoot)
        : proc_(std::move(procRoot)), sys_(std::move(sysRoot)) {}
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
    std::string proc_;
    std::string sys_;
};

}  // namespace vardle::linux_source
