// The power supplies of sysfs (class/power_supply under the sysfs root): the machine's
// batteries, whether external power is online, and the batteries of mice and keyboards
// (the supplies whose scope is Device).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/power_supply_reading.h"
#include "platform/posix_files.h"

namespace vardle::linux_source {

// The POWER_SUPPLY_ members of a uevent file that a reading uses, without that prefix.
enum class SupplyKey : uint8_t {
    Type,
    Scope,
    Present,
    Online,
    Status,
    Capacity,
    CycleCount,
    VoltageNow,
    VoltageMinDesign,
    EnergyNow,
    EnergyFull,
    EnergyFullDesign,
    ChargeNow,
    ChargeFull,
    ChargeFullDesign,
    PowerNow,
    CurrentNow,
    TimeToEmptyNow,
    TimeToFullNow,
    Count
};

// Those members of one uevent text, as views into it: parsed in one pass into a slot a
// member, with nothing allocated. Other members and lines, and lines without a
// value, are skipped; a repeated key keeps its last value.
class SupplyFields {
  public:
    void parse(std::string_view text);
    std::optional<std::string_view> find(SupplyKey key) const {
        const std::string_view& v = values_[static_cast<size_t>(key)];
        if (v.data() == nullptr) return std::nullopt;
        return v;
    }
    bool has(SupplyKey key) const { return find(key).has_value(); }

  private:
    std::string_view values_[static_cast<size_t>(SupplyKey::Count)];
};

// Every POWER_SUPPLY_ member of a uevent text as a map, for a reading taken once.
std::map<std::string, std::string> parseSupplyUevent(std::string_view text);

// The lowest word of an input device's capability bitmap (hexadecimal words, the most
// significant first); nullopt when the text is not such a bitmap.
std::optional<uint64_t> lowestCapabilityWord(std::string_view text);

// One supply's members made into a battery reading.
BatteryReading batteryFromUevent(const SupplyFields& u);

class HotplugWatch;

// The supplies are listed once, and again only when the kernel says one came or went; each
// supply's uevent file is kept open and read again from offset 0, and a device supply's kind
// (mouse or keyboard) is decided when it is listed. A fixture tree (any root other than /sys)
// is listed once; a uevent file renamed over in it is found by one inotify watch of them all.
class SysfsPowerSupply {
  public:
    explicit SysfsPowerSupply(std::string sysRoot);
    ~SysfsPowerSupply();
    // Every supply, in name order.
    PowerReading read();
    // The cycle count of one supply by its name; nullopt for a name that is not a plain
    // folder name or a supply without one.
    std::optional<uint32_t> cycleCount(const std::string& supplyName);

  private:
    std::string folder() const { return sys_ + "/class/power_supply"; }
    std::optional<InputKind> inputKind(const std::string& supplyPath);
    void list();

    struct Supply;
    std::string sys_;
    std::unique_ptr<HotplugWatch> watch_;
    ReplacementWatch replaced_;  // before the supplies, which it outlives
    bool listed_ = false;
    std::vector<std::unique_ptr<Supply>> supplies_;
};

}  // namespace vardle::linux_source
