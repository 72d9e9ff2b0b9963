/*
 * Checks how power-supply texts become readings, and how those readings become the registry's
 * smart-battery and input-device entries and the battery's power source. The parsing tests feed
 * uevent and capability texts straight to the parsers. The SysfsPowerSupply tests read whole
 * folder trees, either fixtures or one built on the spot, and pass the resulting PowerReading to
 * the converters. The last tests fill a PowerReading by hand, so states and missing figures can be
 * tried without any files.
 */
#include <gtest/gtest.h>

#include "platform/linux/power_supply_reading.h"
#include "platform/linux/sysfs_power_supply.h"
#include "platform/posix_files.h"
#include "platform/registry_values.h"
#include "tests/support/test_machine.h"

namespace vardle::linux_source {
namespace {

// The fixture folder takes the place of /sys, so supplies are looked up in class/power_supply
// beneath it.
std::string sysRoot(const std::string& machine) {
    return std::string(VARDLE_SOURCE_DIR) + "/testdata/linux/" + machine + "/sys";
}

// Returns a copy, so the result outlives a temporary entry passed in. A missing entry or one
// without properties gives an empty map, not a bad dereference.
RegistryProperties props(const std::optional<RegistryEntry>& e) {
    return e && e->properties ? *e->properties : RegistryProperties{};
}

// Only lines with the POWER_SUPPLY_ prefix, a name and a value survive, with the prefix removed.
// When a name repeats, the later value wins (BAT1 over BAT0), and a last line without a newline
// still counts.
TEST(SupplyUevent, KeepsTheSupplyMembersAndSkipsGarbage) {
    auto u = parseSupplyUevent(
        "DEVTYPE=power_supply\nPOWER_SUPPLY_NAME=BAT0\nPOWER_SUPPLY_=x\nPOWER_SUPPLY_EMPTY=\n"
        "POWER_SUPPLY_NOEQUALS\n\xff\xfe\nPOWER_SUPPLY_STATUS=Not charging\n"
        "POWER_SUPPLY_NAME=BAT1\nPOWER_SUPPLY_CAPACITY=5");
    EXPECT_EQ(u, (std::map<std::string, std::string>{
                     {"NAME", "BAT1"}, {"STATUS", "Not charging"}, {"CAPACITY", "5"}}));
    EXPECT_TRUE(parseSupplyUevent("").empty());
}

// A number is taken whole or not at all: 12abc is not read as 12. A bad cycle count stays absent
// instead of becoming 0, because smartBatteryEntry averages only the batteries that have one.
TEST(SupplyUevent, GarbledNumbersReadAsMissing) {
    SupplyFields u;
    u.parse(
        "POWER_SUPPLY_ENERGY_NOW=12abc\nPOWER_SUPPLY_ENERGY_FULL=99999999999999999999999\n"
        "POWER_SUPPLY_ENERGY_FULL_DESIGN=-5\nPOWER_SUPPLY_CAPACITY=400\n"
        "POWER_SUPPLY_CYCLE_COUNT=-1\nPOWER_SUPPLY_POWER_NOW=-7000000\n");
    auto b = batteryFromUevent(u);
    EXPECT_EQ(b.energyWh, 0);
    EXPECT_EQ(b.energyFullWh, 0);
    EXPECT_EQ(b.energyFullDesignWh, 0);
    EXPECT_EQ(b.percentage, 0);
    EXPECT_FALSE(b.cycleCount);
    EXPECT_EQ(b.energyRateW, 7);  // the magnitude, whatever the sign convention
}

// The words are hexadecimal with the lowest one last, so "120013 0 3" gives 3. Empty text, non-hex
// text and a word too large for 64 bits give no value.
TEST(SupplyUevent, CapabilityWords) {
    EXPECT_EQ(lowestCapabilityWord("1943\n"), 0x1943u);
    EXPECT_EQ(lowestCapabilityWord("120013 0 3\n"), 3u);
    EXPECT_FALSE(lowestCapabilityWord(""));
    EXPECT_FALSE(lowestCapabilityWord("zz"));
    EXPECT_FALSE(lowestCapabilityWord("1ffffffffffffffff"));
}

TEST(SysfsPowerSupply, ALaptopWithOneBatteryAMouseAndAKeyboard) {
    SysfsPowerSupply s(sysRoot("laptop"));
    PowerReading r = s.read();
    ASSERT_EQ(r.batteries.size(), 1u);
    EXPECT_FALSE(r.externalPower);
    auto e = smartBatteryEntry(r);
    RegistryProperties p = props(e);
    EXPECT_EQ(registryInteger(p, "CurrentCapacity"), 41040);
    EXPECT_EQ(registryInteger(p, "MaxCapacity"), 51300);
    EXPECT_EQ(registryInteger(p, "DesignCapacity"), 57000);
    EXPECT_EQ(registryInteger(p, "CycleCount"), 312);
    EXPECT_EQ(registryInteger(p, "Voltage"), 12340);
    EXPECT_FALSE(registryBool(p, "IsCharging"));
    EXPECT_FALSE(registryBool(p, "FullyCharged"));
    // 41.04 Wh at 9 W: 16,416 seconds.
    EXPECT_EQ(registryInteger(p, "AvgTimeToEmpty"), 273);
    auto source = batteryPowerSource(r);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->name, "InternalBattery-0");
    // 16,416 seconds are 273.6 minutes; the integer division by 60 drops the fraction.
    EXPECT_EQ(source->timeToEmpty, 273);
    EXPECT_EQ(source->timeToFullCharge, 0);
    auto inputs = inputDeviceEntries(r);
    ASSERT_EQ(inputs.size(), 2u);
    // In name order: the keyboard's supply, then the mouse's.
    EXPECT_EQ(registryInteger(*inputs[0].properties, "ClassOfDevice"), 9536);
    EXPECT_EQ(registryNumber(*inputs[0].properties, "BatteryPercent"), 30);
    EXPECT_EQ(registryInteger(*inputs[1].properties, "ClassOfDevice"), 9600);
    EXPECT_EQ(registryNumber(*inputs[1].properties, "BatteryPercent"), 65);
    EXPECT_EQ(s.cycleCount("BAT0"), 312u);
    // The argument is a supply's name, not a path, so one that climbs out of the folder gives no
    // count.
    EXPECT_FALSE(s.cycleCount("../laptop/sys/class/power_supply/BAT0"));
    EXPECT_FALSE(s.cycleCount(".."));
}

// A tree rewritten while its supplies are kept open, as the described machines' tools write
// theirs: a uevent renamed over or rewritten in place is read as it is now, one that goes away
// leaves its supply out until it is back, and a text that reads the same gives the same.
TEST(SysfsPowerSupply, FollowsATreeRewrittenWhileItIsKeptOpen) {
    vardle::testing::TempHome home;
    PosixFiles files(home.path());
    std::string supplies = home / "class/power_supply";
    for (const char* folder :
         {"/class", "/class/power_supply", "/class/power_supply/AC", "/class/power_supply/BAT0"})
        ASSERT_TRUE(files.createDirectory(home.path() + folder));
    // Energies are in microwatt-hours and power in microwatts, so 40000000 reads as 40 Wh. With
    // present at 0 the battery is left out, although its uevent is still there.
    auto battery = [](const char* status, int energy, int present) {
        return std::string("POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_STATUS=") + status +
               "\nPOWER_SUPPLY_PRESENT=" + std::to_string(present) +
               "\nPOWER_SUPPLY_ENERGY_FULL=50000000\nPOWER_SUPPLY_ENERGY_NOW=" +
               std::to_string(energy) + "\nPOWER_SUPPLY_POWER_NOW=10000000\n";
    };
    std::string uevent = supplies + "/BAT0/uevent";
    ASSERT_TRUE(files.write(uevent, battery("Discharging", 40000000, 1), true));
    ASSERT_TRUE(files.write(supplies + "/AC/uevent",
                            "POWER_SUPPLY_TYPE=Mains\nPOWER_SUPPLY_ONLINE=0\n", true));
    // One object serves every step below; a new one for each read would not test that kept-open
    // files follow their paths.
    SysfsPowerSupply s(home.path());
    // Sums up a fresh read as energy, state number (1 charging, 2 discharging, 4 full) and
    // external power. Without a battery it says only "none", whatever the mains supply reports.
    auto now = [&] {
        PowerReading r = s.read();
        if (r.batteries.empty()) return std::string("none");
        const BatteryReading& b = r.batteries[0];
        return std::to_string(static_cast<int>(b.energyWh)) + " Wh " +
               std::to_string(static_cast<int>(b.state)) + (r.externalPower ? " on AC" : "");
    };
    EXPECT_EQ(now(), "40 Wh 2");
    EXPECT_EQ(now(), "40 Wh 2");
    ASSERT_TRUE(files.write(uevent, battery("Charging", 30000000, 1), true));  // renamed over
    EXPECT_EQ(now(), "30 Wh 1");
    // In place, at the same length: only the bytes tell it changed.
    ASSERT_TRUE(files.write(supplies + "/AC/uevent",
                            "POWER_SUPPLY_TYPE=Mains\nPOWER_SUPPLY_ONLINE=1\n", false));
    EXPECT_EQ(now(), "30 Wh 1 on AC");
    ASSERT_TRUE(files.write(uevent, battery("Charging", 30000000, 0), true));
    EXPECT_EQ(now(), "none");
    ASSERT_TRUE(files.removeTree(uevent));
    EXPECT_EQ(now(), "none");
    ASSERT_TRUE(files.write(uevent, battery("Full", 50000000, 1), true));
    EXPECT_EQ(now(), "50 Wh 4 on AC");
}

TEST(SysfsPowerSupply, TwoBatteriesAddTheirEnergies) {
    PowerReading r = SysfsPowerSupply(sysRoot("laptop-two-batteries")).read();
    ASSERT_EQ(r.batteries.size(), 2u);
    EXPECT_TRUE(r.externalPower);
    RegistryProperties p = props(smartBatteryEntry(r));
    // 12 Wh, and 0.9 Ah at the second battery's design voltage of 11.1 V.
    EXPECT_EQ(registryInteger(p, "CurrentCapacity"), 21990);
    EXPECT_EQ(registryInteger(p, "MaxCapacity"), 41980);
    EXPECT_EQ(registryInteger(p, "DesignCapacity"), 46200);
    // The cycle count is the average over the batteries that report one, not their sum.
    EXPECT_EQ(registryInteger(p, "CycleCount"), 200);
    EXPECT_TRUE(registryBool(p, "IsCharging"));
    EXPECT_TRUE(registryBool(p, "ExternalConnected"));
    // 19.99 Wh to go at 20 W.
    auto source = batteryPowerSource(r);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->timeToEmpty, 0);
    // 19.99 / 20 * 3600 is 3598.2 seconds, rounded to 3598 and cut to 59 whole minutes.
    EXPECT_EQ(source->timeToFullCharge, 59);
}

TEST(SysfsPowerSupply, AMachineWithoutSuppliesHasNoBattery) {
    PowerReading r = SysfsPowerSupply(sysRoot("desktop16")).read();
    EXPECT_TRUE(r.batteries.empty());
    EXPECT_FALSE(smartBatteryEntry(r));
    EXPECT_FALSE(batteryPowerSource(r));
}

// A single battery keeps its own estimates, given in seconds and expected in minutes: 5400 becomes
// 90. An expected -1 means charging or discharging with no estimate yet; the other states give 0
// for both times.
TEST(PowerReading, TimesAndStatesOfOneBattery) {
    struct Case {
        SupplyState state;
        int64_t toEmpty, toFull;
        bool external;
        int64_t sourceEmpty, sourceFull;
        bool full, charging;
    } cases[] = {
        {SupplyState::Discharging, 5400, 0, false, 90, 0, false, false},
        {SupplyState::Discharging, 0, 0, false, -1, 0, false, false},
        {SupplyState::Charging, 0, 1800, true, 0, 30, false, true},
        {SupplyState::Charging, 0, 0, true, 0, -1, false, true},
        {SupplyState::Full, 0, 0, true, 0, 0, true, false},
        // Held below full by a charge threshold: full on external power, never on battery.
        {SupplyState::PendingCharge, 0, 0, true, 0, 0, true, false},
        {SupplyState::PendingDischarge, 0, 0, true, 0, 0, true, false},
        {SupplyState::Unknown, 0, 0, true, 0, 0, false, false},
    };
    for (auto& c : cases) {
        PowerReading r;
        BatteryReading b;
        b.state = c.state;
        // At 40 of 50 Wh the battery is never full by energy, so FullyCharged can only come from
        // its state.
        b.energyWh = 40;
        b.energyFullWh = 50;
        b.timeToEmpty = c.toEmpty;
        b.timeToFull = c.toFull;
        r.batteries.push_back(b);
        r.externalPower = c.external;
        auto source = batteryPowerSource(r);
        ASSERT_TRUE(source);
        int state = static_cast<int>(c.state);
        EXPECT_EQ(source->timeToEmpty, c.sourceEmpty) << state;
        EXPECT_EQ(source->timeToFullCharge, c.sourceFull) << state;
        RegistryProperties p = props(smartBatteryEntry(r));
        EXPECT_EQ(registryBool(p, "FullyCharged"), c.full) << state;
        EXPECT_EQ(registryBool(p, "IsCharging"), c.charging) << state;
        EXPECT_EQ(registryBool(p, "ExternalConnected"), c.external) << state;
        // No cycle count was set, so the key must be missing altogether, not present as 0.
        EXPECT_FALSE(registryProperty(p, "CycleCount")) << state;
    }
}

// A full energy of 0 selects the percentage branch: 42.5 becomes 4250 out of a fixed maximum of
// 10000, and the design capacity stays 0.
TEST(PowerReading, AGaugeWithoutEnergiesGivesItsPercentage) {
    PowerReading r;
    BatteryReading b;
    b.percentage = 42.5;
    r.batteries.push_back(b);
    RegistryProperties p = props(smartBatteryEntry(r));
    EXPECT_EQ(registryInteger(p, "CurrentCapacity"), 4250);
    EXPECT_EQ(registryInteger(p, "MaxCapacity"), 10000);
    EXPECT_EQ(registryInteger(p, "DesignCapacity"), 0);
}

}  // namespace
}  // namespace vardle::linux_source
