// Readers of sysfs power_supply files: any bytes as a uevent file or a capability bitmap, and
// the reading they give made into registry entries and a power source.
#include <cstddef>
#include <cstdint>

#include "platform/linux/power_supply_reading.h"
#include "platform/linux/sysfs_power_supply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vardle::linux_source;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    PowerReading r;
    SupplyFields fields;
    fields.parse(text);
    r.batteries.push_back(batteryFromUevent(fields));
    (void)parseSupplyUevent(text);
    r.batteries.push_back(r.batteries.front());
    (void)smartBatteryEntry(r);
    (void)batteryPowerSource(r);
    (void)lowestCapabilityWord(text);
    return 0;
}
