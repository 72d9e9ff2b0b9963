// Named values the kernel publishes about itself: clock speeds and the boot time.
#pragma once

#include <cstdint>
#include <optional>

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
};

}  // namespace vardle
