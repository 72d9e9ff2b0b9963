// What the sensors panel costs on a Linux machine against its floor: the bare reads of the
// same sysfs files, by paths known beforehand. The panel also lists the hwmon and thermal
// folders, parses every value and files each sensor, at every refresh.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/process_state.h"
#include "platform/linux/applesmc_controller.h"
#include "platform/linux/hwmon.h"
#include "platform/linux/hwmon_sensors.h"
#include "platform/linux/sysfs_kernel_values.h"
#include "platform/posix_files.h"
#include "sensors/sensors_panel.h"

using namespace vardle;
using namespace vardle::linux_source;

namespace {

std::string sysRoot(const benchmark::State& state) {
    return std::string(VARDLE_SOURCE_DIR) + "/testdata/linux/" +
           (state.range(0) == 0 ? "laptop" : "controller-laptop") + "/sys";
}

// Every file a refresh with fans reads: names, labels, inputs, zone types and temperatures.
std::vector<std::string> filesRead(const std::string& sys) {
    std::vector<std::string> paths;
    for (auto& chip : readHwmonChips(sys)) {
        paths.push_back(chip.dir + "/name");
        for (auto* channels : {&chip.temps, &chip.fans})
            for (auto& c : *channels) {
                paths.push_back(c.inputPath);
                if (!c.label.empty())  // temp1_input beside temp1_label
                    paths.push_back(c.inputPath.substr(0, c.inputPath.size() - 5) + "label");
            }
    }
    for (auto& z : readThermalZones(sys)) {
        std::string dir = sys + "/class/thermal/thermal_zone" + std::to_string(z.number);
        paths.push_back(dir + "/type");
        paths.push_back(dir + "/temp");
    }
    return paths;
}

void BareReads(benchmark::State& state) {
    auto paths = filesRead(sysRoot(state));
    for (auto _ : state)
        for (auto& p : paths) benchmark::DoNotOptimize(PosixFiles::readLimited(p, 4096));
    state.counters["files"] = static_cast<double>(paths.size());
}
BENCHMARK(BareReads)->Arg(0)->Arg(1);

void Panel(benchmark::State& state) {
    std::string sys = sysRoot(state);
    resetProcessState();
    ApplesmcController controller(sys);
    HwmonSensors hwmon(sys);
    ProviderRegistry registry;
    registry.add("IOHWSensor", hwmon);
    SysfsKernelValues kernel(sys + "/../proc", sys);
    auto sensors = std::make_unique<vardSensors>(controller, registry, kernel);
    for (auto _ : state) benchmark::DoNotOptimize(sensorsPanel(*sensors, 0, true));
    sensors.reset();
    resetProcessState();
}
BENCHMARK(Panel)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
