// What the sensors panel costs on a Linux machine against its floor: the bare reads of the
// same sysfs value files, kept open. The panel also hands the chips that may hang to its worker
// (whose processor time is the panel's: byTurns withWorker), parses every value and files each
// sensor.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/by_turns.h"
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

// Arg 0 and 1: the laptop trees; 2: this machine.
std::string sysRoot(const benchmark::State& state) {
    if (state.range(0) == 2) return "/sys";
    return std::string(VARDLE_SOURCE_DIR) + "/testdata/linux/" +
           (state.range(0) == 0 ? "laptop" : "controller-laptop") + "/sys";
}

// The files whose values change: each sensor's input and each zone's temperature. Names,
// labels and zone types are read when the chips are listed, not at a refresh.
std::vector<std::string> inputFiles(const std::string& sys) {
    std::vector<std::string> paths;
    for (auto& chip : readHwmonChips(sys, false))
        for (auto* channels : {&chip.temps, &chip.fans})
            for (auto& c : *channels) paths.push_back(c.inputPath);
    for (auto& z : readThermalZones(sys)) paths.push_back(z.tempPath);
    return paths;
}

// The panel by turns with its floor: every input file kept open and read by one pread.
void PanelByTurns(benchmark::State& state) {
    std::string sys = sysRoot(state);
    std::vector<std::unique_ptr<bench::BareFile>> files;
    for (auto& p : inputFiles(sys)) files.push_back(std::make_unique<bench::BareFile>(p));
    resetProcessState();
    ApplesmcController controller(sys);
    HwmonSensors hwmon(sys);
    ProviderRegistry registry;
    registry.add("IOHWSensor", hwmon);
    SysfsKernelValues kernel(sys + "/../proc", sys);
    auto sensors = std::make_unique<vardSensors>(controller, registry, kernel);
    bench::byTurns(
        state, [&] { benchmark::DoNotOptimize(sensorsPanel(*sensors, 0, true)); },
        [&] {
            for (auto& f : files) benchmark::DoNotOptimize(f->read());
        },
        true);
    state.counters["files"] = static_cast<double>(files.size());
    sensors.reset();
    resetProcessState();
}
BENCHMARK(PanelByTurns)->Arg(0)->Arg(1)->Arg(2);

}  // namespace

BENCHMARK_MAIN();
