#include "platform/linux/sysfs_kernel_values.h"

#include <glib.h>

#include <algorithm>
#include <cmath>

#include "platform/linux/hwmon.h"
#include "platform/linux/proc_processors.h"
#include "platform/linux/proc_text.h"
#include "platform/posix_files.h"

namespace vardle::linux_source {

std::optional<uint64_t> SysfsKernelValues::cpuFrequencyMax() {
    std::optional<uint64_t> best;
    std::string cpus = sys_ + "/devices/system/cpu";
    if (GDir* dir = g_dir_open(cpus.c_str(), 0, nullptr)) {
        while (const char* name = g_dir_read_name(dir)) {
            std::string_view n(name);
            if (n.size() < 4 || n.substr(0, 3) != "cpu" || !parseUnsigned(n.substr(3))) continue;
            auto text =
                PosixFiles::readLimited(cpus + "/" + name + "/cpufreq/cpuinfo_max_freq", 64);
            if (!text) continue;
            auto lines = splitLines(*text);
            auto khz = lines.empty() ? std::nullopt : parseUnsigned(lines[0]);
            // Each processor's figure for itself: one that no processor has is passed over.
            if (khz && isPlausibleClockKHz(*khz) && (!best || *khz * 1000 > *best))
                best = *khz * 1000;
        }
        g_dir_close(dir);
    }
    if (best) return best;
    auto cpuinfo = PosixFiles::readLimited(proc_ + "/cpuinfo", 8 << 20);
    if (!cpuinfo) return std::nullopt;
    auto mhz = highestCpuinfoMHz(*cpuinfo);
    if (!mhz) return std::nullopt;
    return static_cast<uint64_t>(std::llround(*mhz * 1e6));
}

std::optional<int64_t> SysfsKernelValues::bootTime() {
    auto text = PosixFiles::readLimited(proc_ + "/stat", kProcFileLimit);
    if (!text) return std::nullopt;
    return parseBootTime(*text);
}

std::optional<std::vector<uint8_t>> SysfsKernelValues::cpuTemperature() {
    // Only the processor drivers' sensors are read: a drive's can take seconds.
    auto chips = readHwmonChips(sys_, false);
    for (auto& chip : chips)
        if (isProcessorDriver(chip.name)) readInputs(chip);
    auto t = sortTemperatures(chips, readThermalZones(sys_));
    if (t.packages.empty()) return std::nullopt;
    // Whole degrees, rounded, within the byte the value has.
    int64_t degrees = (t.packages.front() + 500) / 1000;
    if (t.packages.front() < 0) degrees = 0;
    return std::vector<uint8_t>{static_cast<uint8_t>(std::clamp<int64_t>(degrees, 0, 255))};
}

}  // namespace vardle::linux_source
