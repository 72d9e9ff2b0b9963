// The battery sampler: the internal battery from the device registry and the power-source
// list, and the charge of wireless mice and keyboards.
#pragma once

#include <array>
#include <cstdint>

#include "platform/clock.h"
#include "platform/device_registry.h"
#include "platform/power_sources.h"

namespace vardle {

class vardBattery {
  public:
    // Takes no reading; the time of the last estimate starts at the creation time.
    vardBattery(DeviceRegistry& registry, PowerSources& powerSources, Clock& clock);

    // Refreshes the input-device charges, then reads the battery. False when there is no
    // battery (status 0, for good) or the registry can't be queried now (status unchanged).
    bool updateBattery();
    // Refreshes both input-device charges; the result is read by no caller.
    bool updateHIDCharges();

    float getBatteryPercentage() const { return percentage; }
    int32_t getBatteryStatus() const { return powerStatus; }
    // Seconds: the mean of the non-zero time values, truncated; 0 when there are none.
    int32_t getBatteryTime() const;
    uint32_t getBatteryCyclesCount() const { return cyclesCount; }
    float getLifeState() const { return lifeState; }
    float getBatteryVoltage() const { return voltage; }
    // Percent; 0 when no such device reported a charge, -1 when the lookup failed.
    float getMouseCharge() const { return appleMouseCharge; }
    float getKeyboardCharge() const { return appleKeyboardCharge; }

    // Power status values.
    static constexpr int16_t kNotRead = -1;
    static constexpr int16_t kNoBattery = 0;
    static constexpr int16_t kOnBattery = 1;
    static constexpr int16_t kCharging = 2;
    static constexpr int16_t kExternalPower = 3;

    float percentage = 0;
    float lifeState = 0;
    float voltage = 0;
    float lastPercentage = 0;
    double lastUpdateTime = 0;
    float appleMouseCharge = 0;
    float appleKeyboardCharge = 0;
    // Seconds, [0] the oldest; 0 means no value.
    std::array<double, 3> batteryTime{};
    uint32_t cyclesCount = 0;
    int16_t powerStatus = kNotRead;

  private:
    enum class Kind { Smart, Older };
    // The time from the power-source list in seconds; nullopt when it gave none.
    std::optional<double> systemTime();
    void estimateTime();
    void bluetoothPass();
    void cordlessPass(const char* className, float& charge);

    DeviceRegistry& registry_;
    PowerSources& powerSources_;
    Clock& clock_;
};

}  // namespace vardle
