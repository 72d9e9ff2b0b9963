// The controller's answers: every exchange's output record is taken from the input bytes,
// 80 at a time, with its result code before it, through key reads, the fan speed and the
// temperature keys.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/process_state.h"
#include "platform/device_registry.h"
#include "platform/kernel_values.h"
#include "sensors/smc.h"
#include "sensors/vard_sensors.h"

namespace {

using namespace vardle;

// Plays the controller from the input. Each exchange takes one byte as its result code and up to
// sizeof(SMCExchange) bytes as its record, and pos_ carries on from there, so the order of the
// reads decides which bytes answer which key.
class FuzzedController : public ControllerKeys {
  public:
    FuzzedController(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint32_t open() override { return size_ > 0 ? 1 : 0; }
    void close(uint32_t) override {}
    int32_t exchange(uint32_t, uint32_t, const SMCExchange&, SMCExchange& out) override {
        // With the input used up, an exchange fails and leaves out as the caller had it.
        if (pos_ >= size_) return kReadFailed;
        // The lowest bit decides: 0x03 fails, 0x02 succeeds. The record is filled in either case,
        // so a failed exchange can carry data too.
        int32_t rc = data_[pos_++] & 1 ? kReadFailed : kSuccess;
        // The last record may be short: with 30 bytes left, only the first 30 bytes of out are
        // overwritten.
        size_t n = std::min(sizeof out, size_ - pos_);
        std::memcpy(&out, data_ + pos_, n);
        pos_ += n;
        return rc;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

class NoRegistry : public DeviceRegistry {
  public:
    std::vector<RegistryEntry> matchingServices(const std::string&) override { return {}; }
};

class NoKernelValues : public KernelValues {
  public:
    std::optional<int32_t> cpuCurrentFrequency() override { return std::nullopt; }
    std::optional<uint64_t> cpuFrequencyMax() override { return std::nullopt; }
    std::optional<int64_t> bootTime() override { return std::nullopt; }
    // A value that is present but holds no bytes, unlike the nullopt of the others.
    std::optional<std::vector<uint8_t>> cpuTemperature() override { return std::vector<uint8_t>{}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    resetProcessState();
    FuzzedController controller(data, size);
    NoRegistry registry;
    NoKernelValues kernel;
    {
        // The block ends the life of sensors before the second reset, while the controller it
        // refers to still exists.
        vardSensors sensors(controller, registry, kernel);
        sensors.updateCpuFanSpeed();
        sensors.updateSensors(false);
        SMCReading r;
        smc_get_value(controller, "TC0D", r);
        (void)smcFanSpeed(r);
        (void)smcTemperature(r);
    }
    resetProcessState();
    return 0;
}
