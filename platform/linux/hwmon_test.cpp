#include "platform/linux/hwmon.h"

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <future>

#include "core/process_state.h"
#include "platform/linux/applesmc_controller.h"
#include "platform/linux/hwmon_sensors.h"
#include "platform/linux/sysfs_kernel_values.h"
#include "platform/posix_files.h"
#include "sensors/sensors_panel.h"
#include "sensors/smc.h"
#include "tests/support/test_machine.h"
#include "tests/support/wait.h"

namespace vardle::linux_source {
namespace {

std::string machineRoot(const std::string& machine) {
    return std::string(VARDLE_SOURCE_DIR) + "/testdata/linux/" + machine;
}

// Writes a file of a fixture tree, its folders made as needed (renamed into place, as a
// rewritten fixture is).
void putFile(const vardle::testing::TempHome& root, const std::string& rel,
             const std::string& text) {
    g_mkdir_with_parents((root / deleteLastPathComponent(rel)).c_str(), 0755);
    ASSERT_TRUE(g_file_set_contents((root / rel).c_str(), text.data(),
                                    static_cast<gssize>(text.size()), nullptr));
}

// The sensors of a Linux machine rooted at a folder, as the real machine puts them together.
struct LinuxSensors {
    // The ten-second bound replaces the usual half second, so that a busy test machine doesn't get
    // the empty answer given while a first reading is under way.
    explicit LinuxSensors(const std::string& root)
        : controller(root + "/sys"),
          hwmon(root + "/sys", std::chrono::seconds(10)),
          kernel(root + "/proc", root + "/sys") {
        resetProcessState();
        registry.add("IOHWSensor", hwmon);
        // Made in the body rather than the initializer list, after the state is reset and the
        // registry holds its provider.
        sensors = std::make_unique<vardSensors>(controller, registry, kernel);
    }
    // The reverse of the constructor: the sensors go first, so nothing their destructor does can
    // land in state that has just been reset.
    ~LinuxSensors() {
        sensors.reset();
        resetProcessState();
    }
    ApplesmcController controller;
    HwmonSensors hwmon;
    ProviderRegistry registry;
    SysfsKernelValues kernel;
    std::unique_ptr<vardSensors> sensors;
};

TEST(HwmonSensors, EachMachineGivesThePanelAUserExpects) {
    struct Case {
        const char* machine;
        const char *a, *aPrecise, *b, *battery, *drive;
        int64_t fan;
        int kernel;  // the kernel value's byte, or -1 for none
    } cases[] = {
        // coretemp's package, the NVMe drive's composite sensor, the battery, the laptop's fan.
        {"laptop", "52&#176;C", "52.0&#176;C", "??C", "31&#176;C", "39&#176;C", 2411, 52},
        // Tdie rather than the offset Tctl; the fastest board fan; the SATA drive.
        {"desktop16", "46&#176;C", "45.5&#176;C", "??C", "0", "34&#176;C", 1120, 46},
        // The processor's thermal zone, once although its hwmon chip mirrors it.
        {"arm-board", "48&#176;C", "48.3&#176;C", "??C", "0", "0", 0, 48},
        // The controller's fans and its die key for processor B; coretemp's package for A.
        {"controller-laptop", "60&#176;C", "60.0&#176;C", "58&#176;C", "0", "0", 2000, 60},
        // No sensor at all (this kind of machine runs the tests).
        {"vm-16", "??C", "??C", "??C", "0", "0", 0, -1},
    };
    // A new set of sensors for each machine, since HwmonSensors keeps its last entries and would
    // otherwise carry them over.
    for (auto& c : cases) {
        LinuxSensors s(machineRoot(c.machine));
        auto p = sensorsPanel(*s.sensors, 0, true);
        // An assertion, because the fixed positions below would run past the end of a shorter
        // panel.
        ASSERT_EQ(p.size(), 11u);
        EXPECT_EQ(p[0].string(), c.a) << c.machine;
        EXPECT_EQ(p[1].string(), c.aPrecise) << c.machine;
        EXPECT_EQ(p[3].string(), c.b) << c.machine;
        EXPECT_EQ(p[6].string(), c.battery) << c.machine;
        EXPECT_EQ(p[7].string(), c.drive) << c.machine;
        EXPECT_EQ(p[8], ScriptValue(c.fan)) << c.machine;
        auto k = s.kernel.cpuTemperature();
        EXPECT_EQ(k ? (*k)[0] : -1, c.kernel) << c.machine;
    }
}

TEST(HwmonSensors, ControllerChipIsReadThroughTheControllerOnly) {
    // Both chip names in play, coretemp and applesmc, pass onlyProcessorChips, so they don't call
    // for the worker thread and its bound.
    auto entries = HwmonSensors(machineRoot("controller-laptop") + "/sys").matchingServices();
    // coretemp's package and its two cores; none of the controller's six keys or two fans.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(std::get<std::string>(entries[0].properties->at("location")), "CPU A AD1");
    // 60000 millidegrees become 60000 * 65536 / 1000 = 3932160, which is 60 in 16.16 fixed point.
    EXPECT_EQ(std::get<int64_t>(entries[0].properties->at("current-value")), 60 * 65536);
}

TEST(ApplesmcController, AnswersKeysFromTheDriversFiles) {
    resetProcessState();
    ApplesmcController c(machineRoot("controller-laptop") + "/sys");
    uint32_t handle = c.open();
    ASSERT_NE(handle, 0u);
    // smc_get_value takes no handle as an argument, so the open one is put into the process state
    // first.
    processState().smc_conn = handle;
    // In "fpe2" the last two bits are the fraction: 0x1F40 is 8000, and 8000 / 4 = 2000. In "sp78"
    // the low byte is the fraction: 0x3A is 58 and 0x40 / 256 is 0.25.
    struct Case {
        const char* key;
        const char* type;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"FNum", "ui8 ", {0x02}},       {"F0Ac", "fpe2", {0x1F, 0x40}},  // 2000 rpm
        {"F1Ac", "fpe2", {0x1F, 0x38}},                                  // 1998 rpm
        {"TC0D", "sp78", {0x3A, 0x40}},                                  // 58.25 degrees
        {"TB0T", "sp78", {0x1E, 0x00}},
    };
    for (auto& k : cases) {
        SMCReading r;
        EXPECT_EQ(smc_get_value(c, k.key, r), 0) << k.key;
        EXPECT_STREQ(r.dataType, k.type) << k.key;
        // Checked before the bytes are copied, as the size sets how many are taken from the
        // reading.
        ASSERT_EQ(r.dataSize, k.bytes.size()) << k.key;
        EXPECT_EQ(std::vector<uint8_t>(r.bytes, r.bytes + r.dataSize), k.bytes) << k.key;
    }
    SMCReading r;
    EXPECT_EQ(smc_get_value(c, "TN1P", r), ControllerKeys::kKeyNotFound);
    SMCExchange in, out;
    // One request is reused and spoiled in a single way each time: first the selector (3 in place
    // of 2), then the command, then the handle.
    in.key = ControllerKeys::packKey("FNum");
    in.command = ControllerKeys::kReadKeyInfo;
    EXPECT_EQ(c.exchange(handle, 3, in, out), ControllerKeys::kBadMethod);
    in.command = 7;
    EXPECT_EQ(c.exchange(handle, 2, in, out), ControllerKeys::kBadCommand);
    c.close(handle);
    // The good command is put back, so the closed handle is the one thing left to refuse.
    in.command = ControllerKeys::kReadKeyInfo;
    EXPECT_EQ(c.exchange(handle, 2, in, out), ControllerKeys::kNotOpen);
    resetProcessState();
}

// A handle of 0 means no controller. The last name has no folder at all, and it must give the same
// answer as a machine without the driver.
TEST(ApplesmcController, NoDriverNoController) {
    for (const char* m : {"laptop", "desktop16", "arm-board", "vm-16", "no-such-machine"})
        EXPECT_EQ(ApplesmcController(machineRoot(m) + "/sys").open(), 0u) << m;
}

TEST(HwmonReaders, SysfsValues) {
    // Spaces before the number and line ends after it are accepted, but a line break before it is
    // not. The last value is 2^53 + 1, the first whole number a double can't hold; it is refused
    // although it fits 64 bits.
    struct Case {
        const char* text;
        std::optional<int64_t> value;
    } cases[] = {
        {"45000\n", 45000},
        {"-128000", -128000},
        {" 7 \r\n", 7},
        {"+5\n", 5},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"12a", std::nullopt},
        {"1.5", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"\n42", std::nullopt},
        {"9007199254740993", std::nullopt},
    };
    for (auto& c : cases) EXPECT_EQ(parseSysfsInteger(c.text), c.value) << c.text;
    // Text ends at the first line break, loses its outer spaces and is cut at 64 characters.
    EXPECT_EQ(parseSysfsText("  Package id 0 \nmore"), "Package id 0");
    EXPECT_EQ(parseSysfsText(std::string(500, 'x')).size(), 64u);
}

TEST(HwmonReaders, AttributeNames) {
    // The refused names leave out the remaining fields, which are then null or zero. 999 and 1000
    // stand on either side of the three-digit limit.
    struct Case {
        const char* name;
        bool valid;
        const char* kind;
        int channel;
        const char* attribute;
    } cases[] = {
        {"temp1_input", true, "temp", 1, "input"},
        {"fan12_label", true, "fan", 12, "label"},
        {"temp999_crit_alarm", true, "temp", 999, "crit_alarm"},
        {"temp0_input", false},
        {"temp1000_input", false},
        {"temp_input", false},
        {"temp1input", false},
        {"in0_input", false},
        {"temp1_", false},
        {"temp1_../x", false},
    };
    for (auto& c : cases) {
        auto a = parseHwmonAttribute(c.name);
        ASSERT_EQ(a.has_value(), c.valid) << c.name;
        // Leaves before the comparisons below, which would otherwise read a null kind.
        if (!a) continue;
        EXPECT_EQ(a->kind, c.kind);
        EXPECT_EQ(a->channel, c.channel);
        EXPECT_EQ(a->attribute, c.attribute);
    }
}

TEST(HwmonReaders, GarbledChipsAreLeftOut) {
    vardle::testing::TempHome root;
    auto put = [&](const std::string& rel, const std::string& text) { putFile(root, rel, text); };
    put("sys/class/hwmon/hwmon0/name", "coretemp\n");
    put("sys/class/hwmon/hwmon0/temp1_input", "garbage\n");
    put("sys/class/hwmon/hwmon0/temp2_input", std::string(8192, '9'));
    put("sys/class/hwmon/hwmon0/temp3_label", "Package id 0\n");  // a label without an input
    put("sys/class/hwmon/hwmon1/temp1_input", "40000\n");         // no name anywhere
    put("sys/class/hwmon/hwmon2/name", "\n");
    put("sys/class/hwmon/hwmonX/name", "nvme\n");
    put("sys/class/hwmon/hwmon3/name", "it8728\n");
    put("sys/class/hwmon/hwmon3/fan1_input", "99999999\n");
    put("sys/class/thermal/thermal_zone0/temp", "50000\n");  // no type
    auto chips = readHwmonChips(root / "sys");
    ASSERT_EQ(chips.size(), 2u);
    EXPECT_EQ(chips[0].temps.size(), 2u);
    EXPECT_FALSE(chips[0].temps[0].input);
    EXPECT_FALSE(chips[0].temps[1].input);
    EXPECT_TRUE(readThermalZones(root / "sys").empty());
    auto entries = hwmonSensorEntries(sortTemperatures(chips, {}));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(std::get<int64_t>(entries[0].properties->at("current-value")),
              int64_t{65535} * 65536);
    EXPECT_FALSE(SysfsKernelValues(root / "proc", root / "sys").cpuTemperature());
}

// The files stay open between readings: each reading gives the value as the file holds it
// then, a value turned to garbage or cut short reads as missing, and one that comes back is
// read again.
TEST(HwmonReaders, KeptFilesFollowTheirValues) {
    vardle::testing::TempHome root;
    auto put = [&](const std::string& rel, const std::string& text) { putFile(root, rel, text); };
    put("sys/class/hwmon/hwmon0/name", "nvme\n");
    put("sys/class/thermal/thermal_zone0/type", "acpitz\n");
    HwmonFiles files(root / "sys");
    struct Case {
        std::string drive, zone;
        std::optional<int64_t> driveValue, zoneValue;
    };
    for (const Case& c : {Case{"41000\n", "27000\n", 41000, 27000},
                          Case{"4", std::string(5000, '7'), 4, std::nullopt},
                          Case{"garbage\n", "-1500\n", std::nullopt, -1500},
                          Case{"39000\n", "", 39000, std::nullopt}}) {
        put("sys/class/hwmon/hwmon0/temp1_input", c.drive);
        put("sys/class/thermal/thermal_zone0/temp", c.zone);
        auto r = files.read();
        ASSERT_EQ(r.chips.size(), 1u);
        ASSERT_EQ(r.chips[0].temps.size(), 1u);
        EXPECT_EQ(r.chips[0].temps[0].input, c.driveValue) << c.drive;
        ASSERT_EQ(r.zones.size(), 1u);
        EXPECT_EQ(r.zones[0].temp, c.zoneValue) << c.zone;
    }
}

// The fixed-point value of the entry at a location, nullopt when there is none.
std::optional<int64_t> value(const std::vector<RegistryEntry>& entries, const char* location) {
    for (auto& e : entries)
        if (std::get<std::string>(e.properties->at("location")) == location)
            return std::get<int64_t>(e.properties->at("current-value"));
    return std::nullopt;
}

// Every reader on the caller's thread keeps its files open with a watch for a fixture file
// renamed over: the controller's key, the processor chip read in place and the kernel value's
// processor temperature each show the file's new text, also after several renames between
// two readings. (The worker's files: ADrivesValueIsReadAfterTheCallBeforeUnlessThatIsLongAgo.)
TEST(HwmonSensors, EachReaderFollowsAFixtureFileRenamedOver) {
    vardle::testing::TempHome root;
    putFile(root, "sys/class/hwmon/hwmon0/name", "coretemp\n");
    putFile(root, "sys/class/hwmon/hwmon0/temp1_label", "Package id 0\n");
    putFile(root, "sys/class/hwmon/hwmon1/name", "applesmc\n");
    putFile(root, "sys/class/hwmon/hwmon1/temp1_label", "TC0D\n");
    resetProcessState();
    ApplesmcController controller(root / "sys");
    HwmonSensors hwmon(root / "sys");
    SysfsKernelValues kernel(root / "proc", root / "sys");
    for (auto& renames : std::vector<std::vector<int>>{{50}, {61}, {30, 44, 47}, {47}, {52}}) {
        for (int degrees : renames) {
            std::string text = std::to_string(degrees * 1000) + "\n";
            putFile(root, "sys/class/hwmon/hwmon0/temp1_input", text);
            putFile(root, "sys/class/hwmon/hwmon1/temp1_input", text);
        }
        int expected = renames.back();
        if (!processState().smc_conn) processState().smc_conn = controller.open();
        SMCReading r;
        ASSERT_EQ(smc_get_value(controller, "TC0D", r), 0) << expected;
        EXPECT_EQ(smcTemperature(r), static_cast<float>(expected));
        EXPECT_EQ(value(hwmon.matchingServices(), "CPU A AD1"), int64_t{expected} * 65536);
        EXPECT_EQ(kernel.cpuTemperature(), std::vector<uint8_t>{static_cast<uint8_t>(expected)});
    }
    resetProcessState();
}

// The laptop's slow chips read through their files, but every reading past the first `free`
// held until the gate opens, as a stuck driver holds it; reads counts the readings begun.
struct StuckDrive {
    explicit StuckDrive(int unheld) : free(unheld) {}
    HwmonSensors::SlowRead reader() {
        return
            [open = open, reads = reads, free = free, files = std::make_shared<SlowInputReader>()](
                const HwmonFiles::SlowInputs& inputs, std::vector<std::optional<int64_t>>& values) {
                if (++*reads > free) open.wait();
                files->read(inputs, values);
            };
    }
    int free;
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    std::shared_ptr<std::atomic<int>> reads = std::make_shared<std::atomic<int>>(0);
};

// The laptop's drive (with its Wi-Fi, battery and embedded controller chips) is read by the
// worker; here its driver answers only when the test lets it, as a stuck drive would.
TEST(HwmonSensors, AHangingDriveLeavesTheProcessorValuesAndHoldsTheCallerNoLongerThanTheBound) {
    StuckDrive stuck(0);
    HwmonSensors sensors(machineRoot("laptop") + "/sys", std::chrono::milliseconds(50),
                         HwmonSensors::kFreshFor, stuck.reader());
    // The reading stays held until the gate opens below: had either call waited for it past
    // the bound, the test would not get past them. The processor's values come all the same.
    for (int call = 0; call < 2; ++call) {
        auto entries = sensors.matchingServices();
        EXPECT_EQ(value(entries, "CPU A AD1"), 52 * 65536) << call;
        EXPECT_EQ(value(entries, "INTERNAL DRIVE"), std::nullopt) << call;
        EXPECT_EQ(value(entries, "BATTERY"), std::nullopt) << call;
    }
    // The worker may not have run yet on a busy machine; once it hangs, calls ask no more.
    EXPECT_TRUE(vardle::testing::runUntil([&] { return stuck.reads->load() == 1; }));
    sensors.matchingServices();
    EXPECT_EQ(stuck.reads->load(), 1) << "no second reading while one hangs";

    stuck.gate.set_value();
    std::vector<RegistryEntry> entries;
    EXPECT_TRUE(vardle::testing::runUntil([&] {
        entries = sensors.matchingServices();
        return value(entries, "INTERNAL DRIVE").has_value();
    }));
    EXPECT_EQ(value(entries, "INTERNAL DRIVE"), int64_t{38850} * 65536 / 1000);
    EXPECT_EQ(value(entries, "CPU A AD1"), 52 * 65536);
}

// A drive that answers once and then hangs: its value (read ahead, the one of the call
// before) is shown until the worker has been out longer than the bound, then left out until
// it comes back; the processor's values come at every call.
TEST(HwmonSensors, AWorkerThatDoesNotComeBackHasItsValuesLeftOut) {
    StuckDrive stuck(1);
    HwmonSensors sensors(machineRoot("laptop") + "/sys", std::chrono::milliseconds(50),
                         HwmonSensors::kFreshFor, stuck.reader());
    int64_t drive = int64_t{38850} * 65536 / 1000;
    // The first reading is shown (by the call that takes it, which sets the worker off on the
    // reading that hangs), then left out once that reading is out past the bound.
    EXPECT_TRUE(vardle::testing::runUntil(
        [&] { return value(sensors.matchingServices(), "INTERNAL DRIVE") == drive; }));
    std::vector<RegistryEntry> entries;
    EXPECT_TRUE(vardle::testing::runUntil([&] {
        entries = sensors.matchingServices();
        return !value(entries, "INTERNAL DRIVE");
    }));
    EXPECT_EQ(value(entries, "CPU A AD1"), 52 * 65536);
    EXPECT_EQ(stuck.reads->load(), 2);

    stuck.gate.set_value();
    EXPECT_TRUE(vardle::testing::runUntil(
        [&] { return value(sensors.matchingServices(), "INTERNAL DRIVE") == drive; }));
}

// When a drive's value is taken: at a call that comes soon after the one before, the value
// the worker read just after that call (one refresh old, no wait); at a call that comes later
// than freshFor after that reading, a reading waited for then.
TEST(HwmonSensors, ADrivesValueIsReadAfterTheCallBeforeUnlessThatIsLongAgo) {
    vardle::testing::TempHome root;
    putFile(root, "sys/class/hwmon/hwmon0/name", "coretemp\n");
    putFile(root, "sys/class/hwmon/hwmon0/temp1_input", "50000\n");
    putFile(root, "sys/class/hwmon/hwmon1/name", "nvme\n");
    auto degrees = [](int64_t d) { return std::optional<int64_t>(d * 65536); };
    for (auto freshFor : {std::chrono::milliseconds(3600000), std::chrono::milliseconds(0)}) {
        putFile(root, "sys/class/hwmon/hwmon1/temp1_input", "41000\n");
        HwmonSensors sensors(root / "sys", std::chrono::seconds(10), freshFor);
        EXPECT_EQ(value(sensors.matchingServices(), "INTERNAL DRIVE"), degrees(41));
        putFile(root, "sys/class/hwmon/hwmon1/temp1_input", "45000\n");
        auto entries = sensors.matchingServices();
        EXPECT_EQ(value(entries, "CPU A AD1"), degrees(50));
        EXPECT_EQ(value(entries, "INTERNAL DRIVE"), degrees(freshFor.count() ? 41 : 45))
            << freshFor.count();
        EXPECT_TRUE(vardle::testing::runUntil(
            [&] { return value(sensors.matchingServices(), "INTERNAL DRIVE") == degrees(45); }));
    }
}

}  // namespace
}  // namespace vardle::linux_source
