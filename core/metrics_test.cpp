/*
 * Checks a scrape from end to end: a JSON description becomes a machine, a core is started on it,
 * and the samples are looked up by family name and labels. The Areas tests need no machine and
 * check the table of areas itself, for its metrics statements and for script names that clash.
 * Expected figures are worked out from the raw counters, keys and fixed-point values in each
 * description.
 */
#include "core/metrics.h"

#include <gtest/gtest.h>

#include <set>

#include "core/areas.h"
#include "core/vardle_core.h"
#include "sensors/vard_sensors.h"
#include "tests/support/test_machine.h"

namespace vardle {
namespace {

using namespace vardle::testing;
using Labels = std::vector<std::pair<std::string, std::string>>;

// The pointer aims into m, so m must outlive it; null means no family has that name.
const MetricFamily* family(const Metrics& m, const std::string& name) {
    for (auto& f : m)
        if (f.name == name) return &f;
    return nullptr;
}

// Labels are compared as a vector, order included, so a test must list the pairs in the order the
// scrape writes them. An empty optional means no such series, which keeps a missing reading apart
// from a reading of 0.
std::optional<double> sample(const Metrics& m, const std::string& name, const Labels& labels) {
    for (auto& f : m)
        if (f.name == name)
            for (auto& s : f.samples)
                if (s.labels == labels) return s.value;
    return std::nullopt;
}

// Members are destroyed in reverse order, so the core goes before the page, the machine and the
// home folder it was started with.
struct Scraped {
    TempHome home;
    DescribedMachine machine;
    RecordingPage page;
    std::unique_ptr<vardleCore> core;
    explicit Scraped(const char* description) : machine(json(description), home.path()) {
        // The page is put in the platform before the core is made from that platform.
        machine.platform().widgetLayer = &page;
        core = vardleCore::initWithWebView(machine.platform(), &page);
    }
};

TEST(Metrics, GiveTheKernelsCountersInSecondsWithNothingKeptBetweenScrapes) {
    // At 100 ticks per second a counter of 100 is 1 second and one of 5 is 0.05. The second
    // processor leaves out iowait, irq, softirq and steal.
    Scraped s(R"({
        "host": {"ticks_per_second": 100,
                 "processors": [{"user": 100, "system": 50, "idle": 850, "nice": 5,
                                 "iowait": 7, "irq": 1, "softirq": 2, "steal": 3},
                                {"user": 0, "system": 0, "idle": 1000, "nice": 0}],
                 "load_averages": [0.75, 0.5, 0.25],
                 "meminfo": {"MemTotal": 8589934592, "MemFree": 1073741824,
                             "MemAvailable": 4294967296, "SwapTotal": 0, "SwapFree": 0}},
        "kernel": {"cpufrequency_max": 2400000000, "boottime": 1799990000},
        "swap": {"files": {"swapfile0": 67108864}}
    })");
    Metrics m = sampleMetrics(*s.core);
    for (auto [mode, seconds] : {std::pair{"user", 1.0},
                                 {"nice", 0.05},
                                 {"system", 0.5},
                                 {"idle", 8.5},
                                 {"iowait", 0.07},
                                 {"irq", 0.01},
                                 {"softirq", 0.02},
                                 {"steal", 0.03}})
        EXPECT_EQ(sample(m, "vardle_cpu_seconds", {{"cpu", "0"}, {"mode", mode}}), seconds) << mode;
    // Two processors by eight modes make 16 samples, so the modes the second processor leaves out
    // are still counted for it.
    EXPECT_EQ(family(m, "vardle_cpu_seconds")->samples.size(), 16u);
    EXPECT_EQ(family(m, "vardle_cpu_seconds")->type, MetricFamily::Type::Counter);
    // A second scraper reads the same truth, not a share since the first one's scrape.
    EXPECT_EQ(sampleMetrics(*s.core)[1].samples, m[1].samples);

    EXPECT_EQ(sample(m, "vardle_memory_MemTotal_bytes", {}), 8589934592.0);
    EXPECT_EQ(sample(m, "vardle_memory_MemAvailable_bytes", {}), 4294967296.0);
    // A described 0 is a reading and gives a sample; the next test covers the value that is not
    // described at all.
    EXPECT_EQ(sample(m, "vardle_memory_SwapFree_bytes", {}), 0.0);
    EXPECT_EQ(sample(m, "vardle_swap_bytes", {}), 67108864.0);
    EXPECT_EQ(sample(m, "vardle_load1", {}), 0.75);
    EXPECT_EQ(sample(m, "vardle_load15", {}), 0.25);
    EXPECT_EQ(sample(m, "vardle_cpu_frequency_max_hertz", {}), 2.4e9);
    EXPECT_EQ(sample(m, "vardle_boot_time_seconds", {}), 1799990000);
    for (const char* collector : {"cpu", "loadavg", "meminfo"})
        EXPECT_EQ(sample(m, "vardle_scrape_collector_success", {{"collector", collector}}), 1)
            << collector;
}

// The description holds only MemTotal, so one collector has something to give and the others have
// nothing.
TEST(Metrics, ASourceWithNothingGivesNoSeriesAndSaysItFailed) {
    Scraped s(R"({"host": {"meminfo": {"MemTotal": 4096}}})");
    Metrics m = sampleMetrics(*s.core);
    for (const char* absent :
         {"vardle_cpu_seconds", "vardle_load1", "vardle_memory_MemFree_bytes",
          "vardle_memory_SwapTotal_bytes", "vardle_swap_bytes", "vardle_cpu_frequency_max_hertz",
          "vardle_boot_time_seconds", "vardle_battery_charge_ratio", "vardle_hwmon_temp_celsius",
          "vardle_battery_discharging"}) {
        // A family may be left out or stand without samples: both mean that the scraper sees no
        // series.
        const MetricFamily* f = family(m, absent);
        EXPECT_TRUE(!f || f->samples.empty()) << absent;
    }
    EXPECT_EQ(sample(m, "vardle_memory_MemTotal_bytes", {}), 4096);
    // A collector that read nothing still reports itself, with 0, while a single value is enough
    // for meminfo to count as a success.
    EXPECT_EQ(sample(m, "vardle_scrape_collector_success", {{"collector", "cpu"}}), 0);
    EXPECT_EQ(sample(m, "vardle_scrape_collector_success", {{"collector", "meminfo"}}), 1);
}

TEST(Metrics, NameEveryTemperatureAndFanByChipAndSensorAndThePanelsPlaces) {
    // Processor A and B from the controller's keys, the drive and the battery from the
    // registry, one of whose sensors gives its own decimal figure.
    Scraped s(R"({
        "controller": {"keys": {"FNum": "02", "F0Ac": "1F40", "F1Ac": "2104",
                                "TN0P": "3400", "TN1P": "0000", "TC0D": "3280"}},
        "registry": {"IOHWSensor": [
            {"type": "temp", "location": "HDD BOTTOMSIDE", "current-value": 384},
            {"type": "temperature", "location": "BATTERY", "current-value": 2349465,
             "value": 35.85, "chip": "BAT0", "sensor": "temp1"},
            {"type": "fanspeed", "location": "REAR MAIN ENCLOSURE", "current-value": 71991296},
            {"type": "temperature", "location": "SYSTEM SENSOR", "current-value": 0,
             "chip": "acpitz", "sensor": "temp1"},
            {"type": "temperature", "location": "SYSTEM SENSOR", "current-value": 65536,
             "chip": "acpitz", "sensor": "temp1"}]}
    })");
    Metrics m = sampleMetrics(*s.core);
    const std::string t = "vardle_hwmon_temp_celsius";
    // The first byte of the key holds the whole degrees: 0x34 is 52.
    EXPECT_EQ(sample(m, t, {{"chip", "applesmc"}, {"sensor", "TN0P"}, {"place", "processor_a"}}),
              52);
    // TN1P reads 0000 in this description, and processor_b is expected from TC0D, whose first byte
    // 0x32 is 50.
    EXPECT_EQ(sample(m, t, {{"chip", "applesmc"}, {"sensor", "TC0D"}, {"place", "processor_b"}}),
              50);
    // A sensor of type "temp" counts in tenths of a degree, so 384 is 38.4, while type
    // "temperature" is 16.16 fixed point. With no chip or sensor name described, the labels fall
    // back to "registry" and the location.
    EXPECT_EQ(
        sample(m, t, {{"chip", "registry"}, {"sensor", "HDD BOTTOMSIDE"}, {"place", "drive"}}),
        38.4);
    // The sensor's own figure, not its 16.16 fixed-point form cut down (35.84999).
    EXPECT_EQ(sample(m, t, {{"chip", "BAT0"}, {"sensor", "temp1"}, {"place", "battery"}}), 35.85);
    // A reading the panel shows nowhere is there too; two named alike stay apart.
    EXPECT_EQ(sample(m, t, {{"chip", "acpitz"}, {"sensor", "temp1"}}), 0);
    // 65536 in 16.16 fixed point is 1. The suffix _2 keeps the labels of the two samples
    // different, and neither has a place label.
    EXPECT_EQ(sample(m, t, {{"chip", "acpitz"}, {"sensor", "temp1_2"}}), 1);
    // Fans in the panel's order: the controller's, then the registry's, which the panel shows.
    const MetricFamily* fans = family(m, "vardle_hwmon_fan_rpm");
    // These two stop the test here, since the lines below dereference the family and index its
    // samples.
    ASSERT_TRUE(fans);
    ASSERT_EQ(fans->samples.size(), 3u);
    EXPECT_EQ(fans->samples[0].labels, (Labels{{"chip", "applesmc"}, {"sensor", "F0Ac"}}));
    // The key's 0x1F40 is 8000, and the speed is a quarter of that.
    EXPECT_EQ(fans->samples[0].value, 2000);
    // 71991296 / 65536 is 1098.5: the scrape keeps the half that the panel's getter below drops.
    EXPECT_EQ(fans->samples[2].value, 1098.5);
    EXPECT_EQ(static_cast<double>(s.core->sensors().getCPUFanSpeed()), 1098);
}

TEST(Areas, EveryRowGivesMetricsOrSaysItHasNone) {
    for (const Area& area : areas()) EXPECT_TRUE(statesItsMetrics(area)) << area.name;
    EXPECT_TRUE(statesItsMetrics(Area{"said", coreOperations, NoMetrics{}}));
    // A row that says neither is refused, whether the entry is left out or null.
    EXPECT_FALSE(statesItsMetrics(Area{"unsaid", coreOperations, {}}));
    EXPECT_FALSE(statesItsMetrics(Area{"null", coreOperations, MetricsEntry{nullptr}}));
}

// A lookup takes the first entry with a matching name, so a second entry of the same name in any
// area could not be reached.
TEST(Areas, JoinEveryScriptNameOnce) {
    std::set<std::string_view> seen;
    size_t count = 0;
    for (const Area& area : areas())
        for (const Operation& op : area.operations()) {
            // insert gives false for a name already seen, and the message names the area that
            // repeats it.
            EXPECT_TRUE(seen.insert(op.scriptName).second) << op.scriptName << " in " << area.name;
            ++count;
        }
    // The joined table must be as long as the areas' lists together, so an area lost in the
    // joining shows here.
    EXPECT_EQ(operationNames().size(), count);
}

TEST(Metrics, GiveThePanelsVolumesAndLeaveOutAShareThatHangs) {
    Scraped s(R"({
        "volumes": [
            {"name": "Root", "path": "/", "device": "/dev/sda1", "fstype": "ext4",
             "total": 1000000, "free": 250000, "free_all": 300000},
            {"name": "Share", "path": "/mnt/share", "device": "nas:/share", "fstype": "nfs4",
             "total": 5000, "free": 1000, "hangs": true},
            {"name": "Image", "path": "/Volumes/Image", "total": 10, "free": 1}],
        "disk_images": {"images": [["/Volumes/Image"]]}
    })");
    Metrics m = sampleMetrics(*s.core);
    Labels root{{"device", "/dev/sda1"}, {"fstype", "ext4"}, {"mountpoint", "/"}};
    Labels share{{"device", "nas:/share"}, {"fstype", "nfs4"}, {"mountpoint", "/mnt/share"}};
    EXPECT_EQ(sample(m, "vardle_filesystem_size_bytes", root), 1000000);
    // The description's "free" comes out as the available bytes and "free_all" as the free bytes,
    // so the two must not be swapped.
    EXPECT_EQ(sample(m, "vardle_filesystem_avail_bytes", root), 250000);
    EXPECT_EQ(sample(m, "vardle_filesystem_free_bytes", root), 300000);
    // Only the root volume gives a size: the share hangs and the third volume is a mounted disk
    // image.
    EXPECT_EQ(family(m, "vardle_filesystem_size_bytes")->samples.size(), 1u);
    EXPECT_EQ(sample(m, "vardle_filesystem_device_error", share), 1);
    // One volume that fails is enough to turn the whole collector to 0, though the root's figures
    // are still given.
    EXPECT_EQ(sample(m, "vardle_scrape_collector_success", {{"collector", "filesystem"}}), 0);
}

}  // namespace
}  // namespace vardle
