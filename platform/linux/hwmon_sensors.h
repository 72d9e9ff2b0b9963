// The registry's hardware sensors ("IOHWSensor") on Linux: one entry for each hwmon
// temperature and fan sensor and each thermal zone, with a type, a location and a current
// value chosen so that the sensors sampler files each where a user looks for it.
#pragma once

#include <string>
#include <vector>

#include "platform/device_registry.h"
#include "platform/linux/hwmon.h"

namespace vardle::linux_source {

// Entries in this order: processor packages ("CPU A AD1", "CPU B AD1"), the drives ("INTERNAL
// DRIVE"), the battery ("BATTERY"), the fans (the main one "REAR MAIN ENCLOSURE"), then every
// other sensor under a location the sampler doesn't use. Temperatures are "temperature" in
// 16.16 fixed point; fans "fanspeed", revolutions per minute in 16.16 fixed point.
std::vector<RegistryEntry> hwmonSensorEntries(const MachineTemperatures& t);

class HwmonSensors {
  public:
    explicit HwmonSensors(std::string sysRoot) : sys_(std::move(sysRoot)) {}
    // The entries of "IOHWSensor", read afresh at each call; none for any other class.
    std::vector<RegistryEntry> matchingServices(const std::string& className);

  private:
    std::string sys_;
};

}  // namespace vardle::linux_source
