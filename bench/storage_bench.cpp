// What the storage panel costs beside its floor, on the real machine and on fixture trees of 5
// and 100 volumes (VARDLE_BENCH_TREES, written by bench/make_trees.py), called by turns.
// The floor is the cheapest read of the same facts: the mount table's text by one pread of a
// descriptor kept open, nothing parsed, and one statvfs on each volume the panel lists, on the
// calling thread. The panel adds its check of the table (a poll), the hand-over to its size
// worker, the labels and the formatting.
#include <benchmark/benchmark.h>
#include <sys/statvfs.h>

#include <cstdlib>

#include "bench/by_turns.h"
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

// Arg 0: the real machine; otherwise a fixture tree of that many volumes.
std::string root(const benchmark::State& state) {
    if (state.range(0) == 0) return "";
    const char* trees = std::getenv("VARDLE_BENCH_TREES");
    return trees ? std::string(trees) + "/volumes-" + std::to_string(state.range(0)) : "";
}

// The storage sampler on a machine's sources.
struct Storage {
    explicit Storage(const std::string& r)
        : volumes(r + "/proc", r + "/sys"), tool(r + "/proc", r + "/sys", plists) {}
    MountTableVolumes volumes;
    LibplistPropertyLists plists;
    LoopDiskImages tool;
    QuietLog log;
    vardStorage storage{volumes, tool, plists, log};
};

void StorageByTurns(benchmark::State& state) {
    std::string r = root(state);
    if (state.range(0) != 0 && r.empty()) {
        state.SkipWithError("VARDLE_BENCH_TREES is not set");
        return;
    }
    Storage s(r);
    bench::BareFile table(r + "/proc/self/mountinfo");
    // The roots whose sizes the panel shows: the ones it asks for.
    std::vector<std::string> roots;
    for (auto& v : s.volumes.mountedVolumes())
        if (v.sizesKnown) roots.push_back(v.rootPath);
    bench::byTurns(
        state, [&] { benchmark::DoNotOptimize(storagePanel(s.storage)); },
        [&] {
            benchmark::DoNotOptimize(table.read());
            for (auto& p : roots) {
                struct statvfs st {};
                benchmark::DoNotOptimize(statvfs(p.c_str(), &st));
            }
        });
    state.counters["volumes"] = static_cast<double>(roots.size());
}
BENCHMARK(StorageByTurns)->Arg(0)->Arg(5)->Arg(100);

// The disk-image list read at every mount or unmount: the loop devices rendered and read back.
void DiskImageList(benchmark::State& state) {
    Storage s("");
    for (auto _ : state) benchmark::DoNotOptimize(s.storage.updateMountedDiskImages());
}
BENCHMARK(DiskImageList);

}  // namespace

BENCHMARK_MAIN();
