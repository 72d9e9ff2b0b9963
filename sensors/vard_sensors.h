// The temperature sampler: processor, drive and battery temperatures from every source the
// machine offers, and the fan speed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/controller_keys.h"
#include "platform/device_registry.h"
#include "platform/kernel_values.h"

namespace vardle {

// One row of the registry pass's working table.
struct SensorsArray {
    float divideBy = 0;
    int16_t type = 0;      // 1 temperature, 2 fan speed
    int16_t location = 0;  // location code 0 to 4
};

// One reading a refresh took, as a scraper names it: the chip and sensor it came from, its
// own figure (degrees Celsius, revolutions a minute), and the panel places it filled.
struct SensorReading {
    enum class Kind { Temperature, Fan };
    Kind kind = Kind::Temperature;
    std::string chip;
    std::string sensor;
    double value = 0;
    std::vector<int16_t> places;  // location codes; empty for a reading the panel doesn't show
};

class vardSensors {
  public:
    // Location codes, shared by the slots and the working table.
    static constexpr int16_t kNoLocation = 0;
    static constexpr int16_t kProcessorA = 1;
    static constexpr int16_t kProcessorB = 2;
    static constexpr int16_t kDrive = 3;
    static constexpr int16_t kBattery = 4;
    static constexpr size_t kTableRows = 30;

    // Opens the controller connection (installSMCConnection); takes no reading.
    vardSensors(ControllerKeys& controller, DeviceRegistry& registry, KernelValues& kernel);
    // Closes the controller connection when this was the last sampler holding it.
    ~vardSensors();
    vardSensors(const vardSensors&) = delete;
    vardSensors& operator=(const vardSensors&) = delete;

    // One refresh from every source in order of precedence. processorsOnly leaves the drive,
    // the battery and the registry fans alone. Returns the registry sensors used.
    uint32_t updateSensors(bool processorsOnly);
    void clearArray();
    // True when at least one non-zero processor thermal reading was stored.
    bool tryAppleCPUThermoFunction();
    // The kernel's CPU temperature in whole degrees, or -1 when it can't be read.
    int32_t tryThermalModule();

    bool installSMCConnection();
    // False only without a controller connection.
    bool updateCpuFanSpeed();

    float getSensorsCPUTemperature() const { return sensorsArray[0]; }
    // Processor A for 0, B for 1, 0 for any other index.
    float getSensorsTemperatureForCPU(int32_t index) const;
    float getSensorsDriveTemperature() const { return sensorsArray[2]; }
    float getSensorsBatteryTemperature() const { return sensorsArray[3]; }
    uint32_t getCPUFanSpeed() const { return cpuFanSpeed; }
    uint32_t getSensorsCount() const { return sensorsCount; }
    bool getMayUseAppleCpuThermo() const { return mayUseAppleCpuThermo; }
    // What the last updateSensors read, temperatures and the registry's fans in reading
    // order; and the controller's fans of the last updateCpuFanSpeed.
    const std::vector<SensorReading>& sensorReadings() const { return readings_; }
    const std::vector<SensorReading>& fanReadings() const { return fanReadings_; }

  private:
    void readSMCTemperatures();
    void registryPass(bool processorsOnly);
    float& slot(int16_t code) { return sensorsArray[static_cast<size_t>(code - 1)]; }
    // Stores a place's value and notes the reading it came from (the last one to write a
    // place is the one the panel shows).
    void fill(int16_t code, float value, size_t reading);
    size_t note(SensorReading::Kind kind, std::string chip, std::string sensor, double value);

    ControllerKeys& controller_;
    DeviceRegistry& registry_;
    KernelValues& kernel_;

    std::array<float, 4> sensorsArray{};
    uint32_t sensorsCount = 0;
    uint32_t cpuFanSpeed = 0;
    bool mayUseAppleCpuThermo = true;
    std::array<SensorsArray, kTableRows> SensorsData{};
    bool holdsConnection = false;
    std::vector<SensorReading> readings_;
    std::vector<SensorReading> fanReadings_;
    std::array<size_t, 4> slotSource_{};  // index into readings_ + 1; 0 for none
};

}  // namespace vardle
