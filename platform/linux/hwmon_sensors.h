// The registry's hardware sensors ("IOHWSensor") on Linux: one entry for each hwmon
// temperature and fan sensor and each thermal zone, with a type, a location and a current
// value chosen so that the sensors sampler files each where a user looks for it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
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
// waiting out its time-out), and a driver can hang outright. The processor drivers' chips and
// the thermal zones are read on the caller's thread at each call; the other chips' inputs
// (HwmonFiles' slow inputs) on one lasting worker thread, which reads them ahead: each call
// takes the values the worker finished since the call before and sets it reading again, so a
// call waits for nothing. A drive's value is therefore the one read just after the previous
// call (one refresh old). Where there is no such value, or it is older than `freshFor` (the
// first call after the chips are listed, or calls that come further apart than that, as
// scrapes may), the call waits for the reading it set off, at most `bound`. A worker that has
// not come back from a reading for longer than `bound` is asked for nothing more until it
// does, and its chips' values are left out meanwhile; the caller's own values come as always.
class HwmonSensors : public RegistryProvider {
  public:
    static constexpr std::chrono::milliseconds kBound{500};
    // Longer than the page's sensors refresh (3 s), so that at its pace no call waits.
    static constexpr std::chrono::milliseconds kFreshFor{5000};
    // Reads the slow inputs on the worker (the kept-open files, or a test's stand-in for a
    // driver that hangs).
    using SlowRead = std::function<void(const HwmonFiles::SlowInputs& inputs,
                                        std::vector<std::optional<int64_t>>& values)>;
    explicit HwmonSensors(std::string sysRoot, std::chrono::milliseconds bound = kBound,
                          std::chrono::milliseconds freshFor = kFreshFor, SlowRead slowRead = {});
    ~HwmonSensors() override;
    HwmonSensors(const HwmonSensors&) = delete;
    HwmonSensors& operator=(const HwmonSensors&) = delete;
    // The "IOHWSensor" entries, read afresh at each call (the slow chips' as said above).
    std::vector<RegistryEntry> matchingServices() override;

  private:
    struct Worker;
    // The slow inputs' values to show now: taken from the worker, which is asked again.
    uint64_t exchange(const HwmonFiles::SlowInputs& slow);
    std::chrono::milliseconds bound_;
    std::chrono::milliseconds freshFor_;
    SlowRead slowRead_;
    HwmonFiles files_;                // the caller's alone: the worker has its own descriptors
    std::shared_ptr<Worker> worker_;  // made at the first call that has slow inputs
    std::thread thread_;              // the worker's, joined at the end unless it is stuck
    uint64_t valuesListing_ = 0;      // the listing slowValues_ were read for (0: none)
    std::chrono::steady_clock::time_point valuesReadAt_;
    std::vector<std::optional<int64_t>> slowValues_;
};

}  // namespace vardle::linux_source
