// What the network panel costs beside its floor, the bare read of the interface list it is
// made from: on this machine (one routing-socket dump) and on a described machine with the
// full table of 16 interfaces, in one run so the ratios hold on a noisy machine.
#include <benchmark/benchmark.h>

#include "network/network_panel.h"
#include "platform/linux/glib_clock.h"
#include "platform/linux/rtnetlink_links.h"
#include "tests/support/test_machine.h"

using namespace vardle;
using namespace vardle::testing;

namespace {

void FloorLinkDumpOnThisMachine(benchmark::State& state) {
    linux_source::NetlinkInterfaces source;
    for (auto _ : state) benchmark::DoNotOptimize(source.linkRecords());
}
BENCHMARK(FloorLinkDumpOnThisMachine);

void PanelOnThisMachine(benchmark::State& state) {
    linux_source::NetlinkInterfaces source;
    linux_source::GLibClock clock;
    vardNetwork network(source, clock);
    for (auto _ : state) benchmark::DoNotOptimize(networkPanel(network, "0"));
}
BENCHMARK(PanelOnThisMachine);

struct Described {
    TempHome home;
    DescribedMachine machine{described(), home.path()};
    static Json described() {
        Json::Array links;
        links.push_back(Json(Json::Object{{"name", "lo"}}));
        for (int i = 0; i < 16; ++i)
            links.push_back(Json(Json::Object{{"name", "eth" + std::to_string(i)},
                                              {"in", int64_t{1} << (20 + i)},
                                              {"out", int64_t{1} << (10 + i)}}));
        return Json(Json::Object{{"network", Json::Object{{"links", Json(std::move(links))}}}});
    }
};

void FloorSixteenDescribedLinks(benchmark::State& state) {
    Described d;
    for (auto _ : state) benchmark::DoNotOptimize(d.machine.platform().interfaces->linkRecords());
}
BENCHMARK(FloorSixteenDescribedLinks);

void PanelSixteenDescribedLinks(benchmark::State& state) {
    Described d;
    vardNetwork network(*d.machine.platform().interfaces, *d.machine.platform().clock);
    for (auto _ : state) {
        d.machine.advance(1);
        benchmark::DoNotOptimize(networkPanel(network, "0"));
    }
}
BENCHMARK(PanelSixteenDescribedLinks);

}  // namespace

BENCHMARK_MAIN();
