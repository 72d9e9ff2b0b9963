// The kernel values of a described machine.
#pragma once

#include <algorithm>

#include "platform/kernel_values.h"
#include "platform/machine/described_machine.h"
#include "platform/machine/hex_bytes.h"

namespace vardle {

// "kernel": {"cpu_current_freq": 1200, "cpufrequency_max": 2400000000, "boottime": 1.7e9,
// "cpu_temperature": 57}: a missing member is a value the system doesn't have. The temperature
// is the value's one byte (kept within 0 to 255), or {"data": "hex bytes"} for the bytes
// themselves.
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
    std::optional<std::vector<uint8_t>> cpuTemperature() override {
        const Json& v = m_.description().at({"kernel", "cpu_temperature"});
        if (v.isNumber())
            return std::vector<uint8_t>{
                static_cast<uint8_t>(std::clamp<int64_t>(v.asInt(), 0, 255))};
        if (const Json* hex = v.find("data"); hex && hex->isString())
            return hexByteValues(hex->asString());
        return std::nullopt;
    }

  private:
    DescribedMachine& m_;
};

}  // namespace vardle
