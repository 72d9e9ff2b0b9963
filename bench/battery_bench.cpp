// The battery panel against its floor: the bare reads of the same data. On a described
// laptop the floor is the registry lookups and the power-source list the panel asks for; on
// a captured sysfs tree it is reading the supplies' uevent files kept open, against reading
// and converting them into the registry entry and power source.
#include <benchmark/benchmark.h>

#include "battery/battery_panel.h"
#include "bench/by_turns.h"
#include "platform/linux/power_supply_reading.h"
#include "platform/linux/sysfs_power_supply.h"
#include "platform/posix_files.h"
#include "tests/support/test_machine.h"

using namespace vardle;
using namespace vardle::testing;

namespace {

struct World {
    TempHome home;
    DescribedMachine machine{json(R"({"registry": {"AppleSmartBattery": [{"CurrentCapacity": 4000,
                   "MaxCapacity": 5000, "DesignCapacity": 5500, "CycleCount": 312,
                   "Voltage": 12340, "AvgTimeToEmpty": 120}],
                 "AppleBluetoothHIDMouse": [{"ClassOfDevice": 9600, "BatteryPercent": 45}],
                 "IOAppleBluetoothHIDDriver": [{"ClassOfDevice": 9536, "BatteryPercent": 70}]},
                 "power_sources": [{"Name": "InternalBattery-0", "Time to Empty": 150,
                                    "Time to Full Charge": 0}]})"),
                             home.path()};
};

World& world() {
    static World w;
    return w;
}

void DescribedFloor(benchmark::State& state) {
    Platform& p = world().machine.platform();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            p.deviceRegistry->lookupNamed({"IOAppleBluetoothHIDDriver", "AppleBluetoothHIDMouse"}));
        benchmark::DoNotOptimize(p.deviceRegistry->lookup("com_Logitech_HIKeyboard"));
        benchmark::DoNotOptimize(p.deviceRegistry->lookup("com_Logitech_HIPointing"));
        benchmark::DoNotOptimize(p.deviceRegistry->lookup("AppleSmartBattery"));
        benchmark::DoNotOptimize(p.powerSources->powerSources());
    }
}
BENCHMARK(DescribedFloor);

void DescribedPanel(benchmark::State& state) {
    Platform& p = world().machine.platform();
    vardBattery battery(*p.deviceRegistry, *p.powerSources, *p.clock);
    for (auto _ : state) benchmark::DoNotOptimize(batteryPanel(battery));
}
BENCHMARK(DescribedPanel);

std::string laptopSys() {
    return std::string(VARDLE_SOURCE_DIR) + "/testdata/linux/laptop/sys";
}

// The supplies' uevent files kept open, each read by one pread (and the empty one that says
// it ended), nothing parsed: the floor of both rows below.
struct UeventFloor {
    UeventFloor() {
        std::string folder = laptopSys() + "/class/power_supply/";
        for (const char* s : {"AC", "BAT0", "hid-dc:2c:26:aa:bb:cc-battery", "hidpp_battery_0"})
            files.push_back(std::make_unique<bench::BareFile>(folder + s + "/uevent"));
    }
    UeventFloor(const UeventFloor&) = delete;
    UeventFloor& operator=(const UeventFloor&) = delete;
    void read() {
        for (auto& f : files) benchmark::DoNotOptimize(f->read());
    }
    std::vector<std::unique_ptr<bench::BareFile>> files;
};

// The sysfs reading made into the registry's entry, the power source and the input devices'
// entries, by turns with its floor.
void SysfsByTurns(benchmark::State& state) {
    UeventFloor bare;
    linux_source::SysfsPowerSupply sysfs(laptopSys());
    bench::byTurns(
        state,
        [&] {
            auto r = sysfs.read();
            benchmark::DoNotOptimize(linux_source::smartBatteryEntry(r));
            benchmark::DoNotOptimize(linux_source::batteryPowerSource(r));
            benchmark::DoNotOptimize(linux_source::inputDeviceEntries(r));
        },
        [&] { bare.read(); });
}
BENCHMARK(SysfsByTurns);

// Where it goes: the reading alone, without the registry's entries.
void SysfsReadingByTurns(benchmark::State& state) {
    UeventFloor bare;
    linux_source::SysfsPowerSupply sysfs(laptopSys());
    bench::byTurns(
        state, [&] { benchmark::DoNotOptimize(sysfs.read()); }, [&] { bare.read(); });
}
BENCHMARK(SysfsReadingByTurns);

}  // namespace

BENCHMARK_MAIN();
