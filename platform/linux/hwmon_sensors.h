// The registry's hardware sensors ("IOHWSensor") on Linux: one entry for each hwmon
// temperature and fan sensor and each thermal zone, with a type, a location and a current
// value chosen so that the sensors sampler files each where a user looks for it.
#pragma once

#include <string>
#include <vector>

#include "platform/device_registry.h"
#include "platform/linux/hwmon.h"
#include "platform/linux/registry_provider.h"

namespace vardle::linux_source {

// Entries in this order: processor packages ("CPU A AD1", "CPU B AD1"), the drives ("INTERNAL
// DRIVE"), the battery ("BATTERY"), the fans (the main one "REAR MAIN ENCLOSURE"), then every
// other sensor under a location the sampler doesn't use. Temperatures are "temperature" in
// 16.16 fixed point; fans "fanspeed", revolutions per minute in 16.16 fixed point.
std::vector<RegistryEntry> hwmonSensorEntries(const MachineTemperatures& t);

class HwmonSensors : public RegistryProvider {
  public:
    explicit HwmonSensors(std::string sysRoot) : sys_(std::move(sysRoot)) {}
    // The "IOHWSensor" entries, read afresh at each call.
    std::vector<RegistryEntry> matchingServices() override;

  private:
    std::string sys_;
};

}  // namespace vardle::linux_source
