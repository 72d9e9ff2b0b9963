// The registry's hardware sensors ("IOHWSensor") on Linux: one entry for each hwmon
// temperature and fan sensor and each thermal zone, with a type, a location and a current
// value chosen so that the sensors sampler files each where a user looks for it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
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

// Reading a drive's sensor can take seconds (a drive spinning up, an NVMe admin command
// waiting out its time-out), and a driver can hang outright. The sensors are therefore read
// on a worker thread of their own: a call waits for it at most `bound`, and while a reading is
// still under way it answers with the entries of the last one that finished (none before the
// first). A machine whose chips are all the processor drivers' (or that has none) is read on
// the caller's thread, with no hand-over, until a chip of another driver is plugged in; from
// then on the worker reads.
class HwmonSensors : public RegistryProvider {
  public:
    static constexpr std::chrono::milliseconds kBound{500};
    using Reader = std::function<std::vector<RegistryEntry>()>;
    explicit HwmonSensors(std::string sysRoot, std::chrono::milliseconds bound = kBound);
    // Reads through read instead of sysfs (a test's stand-in for a driver).
    HwmonSensors(Reader read, std::chrono::milliseconds bound);
    ~HwmonSensors() override;
    HwmonSensors(const HwmonSensors&) = delete;
    HwmonSensors& operator=(const HwmonSensors&) = delete;
    // The "IOHWSensor" entries, read afresh at each call.
    std::vector<RegistryEntry> matchingServices() override;

  private:
    struct Reading;
    Reader read_;
    std::chrono::milliseconds bound_;
    std::shared_ptr<Reading> reading_;  // made with the worker at the first call, shared with it
    std::vector<RegistryEntry> last_;
    // The sysfs files, the caller's until they are handed to the worker for good.
    std::shared_ptr<HwmonFiles> files_;
    bool handedOver_ = false;
};

}  // namespace vardle::linux_source
