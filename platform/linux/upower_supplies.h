// The machine's power supplies as UPower sees them, with the sysfs power_supply folder where
// UPower is absent; read once for all the battery's questions of one refresh.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/linux/dbus_client.h"
#include "platform/linux/power_supply_reading.h"
#include "platform/linux/registry_provider.h"
#include "platform/linux/sysfs_power_supply.h"
#include "platform/power_sources.h"

namespace vardle::linux_source {

// UPower's devices are listed at each reading (one call, which also says UPower answers), but
// their properties, and whether the machine is on battery, are asked once and then kept from
// UPower's PropertiesChanged signals: the reply to the listing comes after every signal UPower
// sent before it, so what is kept is as fresh as asking would be.
class PowerSupplies {
  public:
    // timeoutMs bounds each call to UPower; a failed or slow UPower costs one bound per
    // refresh, since its answer (or its failure) is kept for a moment.
    explicit PowerSupplies(std::string sysRoot, int timeoutMs = 250);
    ~PowerSupplies();
    PowerSupplies(const PowerSupplies&) = delete;
    PowerSupplies& operator=(const PowerSupplies&) = delete;

    // nullopt when UPower owns its name but fails or does not answer in time; from sysfs
    // when nobody owns the name.
    std::optional<PowerReading> read();

  private:
    std::optional<PowerReading> readUPower();
    void subscribe();
    void changed(const std::string& path, GVariant* params);

    DBusClient upower_;
    // The signals are dispatched here, on the reading's own thread and only while it reads.
    GMainContext* signals_ = nullptr;
    uint64_t subscription_ = 0;
    std::string keptOwner_;                      // the owner whose properties are kept
    std::map<std::string, VariantPtr> devices_;  // a{sv} of each listed device
    std::optional<bool> onBattery_;
    SysfsPowerSupply sysfs_;
    int64_t readAt_ = 0;  // monotonic microseconds of the kept answer
    bool kept_ = false;
    std::optional<PowerReading> last_;
};

// Registry entries made from the power supplies' reading: the machine's battery as the
// "AppleSmartBattery" entry (smartBatteryEntries), wireless mice and keyboards as
// input-driver entries (inputDeviceEntries).
class SupplyProvider : public RegistryProvider {
  public:
    using Entries = std::vector<RegistryEntry> (*)(const PowerReading&);
    SupplyProvider(PowerSupplies& s, Entries entries) : s_(s), entries_(entries) {}
    std::vector<RegistryEntry> matchingServices() override {
        return lookup().value_or(std::vector<RegistryEntry>{});
    }
    RegistryLookup lookup() override;

  private:
    PowerSupplies& s_;
    Entries entries_;
};

// The power-source list: one source for the machine's batteries, none without one.
class SupplyPowerSources : public PowerSources {
  public:
    explicit SupplyPowerSources(PowerSupplies& s) : s_(s) {}
    std::optional<std::vector<PowerSource>> powerSources() override;

  private:
    PowerSupplies& s_;
};

}  // namespace vardle::linux_source
