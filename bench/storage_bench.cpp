// What the storage panel costs on the real machine beside its floor: the bare reads of the same
// data (the mount table read once and statvfs on each volume's root, one after another), in one
// run so the ratio holds on a noisy machine. The panel adds the parsing, the volume rules,
// labels, the bounded size queries on threads of their own, and the formatting.
#include <benchmark/benchmark.h>
#include <sys/statvfs.h>

#include "platform/libplist_property_lists.h"
#include "platform/linux/loop_disk_images.h"
#include "platform/linux/mount_table.h"
#include "platform/linux/mount_table_volumes.h"
#include "platform/posix_files.h"
#include "storage/storage_panel.h"

using namespace vardle;
using namespace vardle::linux_source;

namespace {

struct QuietLog : SystemLog {
    void log(const std::string&) override {}
};

// The floor: the mount table's bytes and one statvfs per volume the panel lists.
void BareReads(benchmark::State& state) {
    MountTableVolumes volumes("/proc", "/sys");
    std::vector<std::string> roots;
    for (auto& c : volumes.candidates()) roots.push_back(c.mount.target);
    for (auto _ : state) {
        auto text = PosixFiles::readLimited("/proc/self/mountinfo", kMountTableLimit);
        benchmark::DoNotOptimize(text);
        for (auto& r : roots) {
            struct statvfs s {};
            benchmark::DoNotOptimize(statvfs(r.c_str(), &s));
        }
    }
    state.counters["volumes"] = static_cast<double>(roots.size());
}
BENCHMARK(BareReads);

void MountedVolumes(benchmark::State& state) {
    MountTableVolumes volumes("/proc", "/sys");
    for (auto _ : state) benchmark::DoNotOptimize(volumes.mountedVolumes());
}
BENCHMARK(MountedVolumes);

// The storage sampler on the real machine's sources.
struct RealStorage {
    MountTableVolumes volumes{"/proc", "/sys"};
    LibplistPropertyLists plists;
    LoopDiskImages tool{"/proc", "/sys", plists};
    QuietLog log;
    vardStorage storage{volumes, tool, plists, log};
};

void StoragePanel(benchmark::State& state) {
    RealStorage real;
    for (auto _ : state) benchmark::DoNotOptimize(storagePanel(real.storage));
}
BENCHMARK(StoragePanel);

// The disk-image list read at every mount or unmount: the loop devices rendered and read back.
void DiskImageList(benchmark::State& state) {
    RealStorage real;
    for (auto _ : state) benchmark::DoNotOptimize(real.storage.updateMountedDiskImages());
}
BENCHMARK(DiskImageList);

}  // namespace

BENCHMARK_MAIN();
