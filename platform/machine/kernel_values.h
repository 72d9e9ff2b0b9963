// The kernel values of a described machine.
#pragma once

#include "platform/kernel_values.h"
#include "platform/machine/described_machine.h"

namespace vardle {

// "kernel": {"cpu_current_freq": 1200, "cpufrequency_max": 2400000000, "boottime": 1.7e9}:
// a missing member is a value the system doesn't have.
class MachineKernelValues : public KernelValues {
  public:
    explicit MachineKernelValues(DescribedMachine& m) : m_(m) {}
    std::optional<int32_t> cpuCurrentFrequency() override {
        const Json& v = m_.description().at({"kernel", "cpu_current_freq"});
        if (!v.isNumber()) return std::nullopt;
        return static_cast<int32_t>(v.asInt());
    }
    std::optional<uint64_t> cpuFrequencyMax() override {
        const Json& v = m_.description().at({"kernel", "cpufrequency_max"});
        if (!v.isNumber()) return std::nullopt;
        return static_cast<uint64_t>(v.asInt());
    }
    std::optional<int64_t> bootTime() override {
        const Json& v = m_.description().at({"kernel", "boottime"});
        if (!v.isNumber()) return std::nullopt;
        return v.asInt();
    }

  private:
    DescribedMachine& m_;
};

}  // namespace vardle
