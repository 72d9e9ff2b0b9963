// Named values the kernel publishes about itself: clock speeds, the boot time and the
// processor temperature.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace vardle {

class KernelValues {
  public:
    virtual ~KernelValues() = default;
    // "kern.cpu_current_freq": a clock value that only some systems publish (in MHz); nullopt
    // where there is no such value.
    virtual std::optional<int32_t> cpuCurrentFrequency() = 0;
    // "hw.cpufrequency_max": the highest clock frequency in Hz.
    virtual std::optional<uint64_t> cpuFrequencyMax() = 0;
    // The boot time in seconds since 1 January 1970.
    virtual std::optional<int64_t> bootTime() = 0;
    // "kern.cpu_temperature": the processor's temperature as the kernel publishes it, its
    // first byte the whole degrees Celsius (0 to 255); nullopt where no driver publishes it.
    virtual std::optional<std::vector<uint8_t>> cpuTemperature() = 0;
};

}  // namespace vardle
