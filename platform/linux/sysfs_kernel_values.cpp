#include "platform/linux/sysfs_kernel_values.h"

#include <glib.h>

#include <cmath>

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

}  // namespace vardle::linux_source
