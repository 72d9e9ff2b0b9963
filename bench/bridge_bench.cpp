// What the script bridge costs on top of a panel: a page call through the operation table and
// argument conversion, against the panel called directly, in one run so the ratio holds on a
// noisy machine.
#include <benchmark/benchmark.h>

#include "core/vardle_core.h"
#include "memory/memory_panel.h"
#include "tests/support/test_machine.h"

using namespace vardle;
using namespace vardle::testing;

namespace {

struct World {
    TempHome home;
    DescribedMachine machine{
        json(R"({"host": {"vm": {"free": 384000, "active": 256000, "inactive": 128000,
                                 "wired": 128000}},
                 "swap": {"files": {"swapfile0": 67108864}}})"),
        home.path()};
    RecordingPage page;
    std::unique_ptr<vardleCore> core;
    World() {
        machine.platform().widgetLayer = &page;
        core = vardleCore::initWithWebView(machine.platform(), &page);
    }
};

World& world() {
    static World w;
    return w;
}

void PanelDirect(benchmark::State& state) {
    vardMemory memory(*world().machine.platform().hostStatistics,
                      *world().machine.platform().swapFiles);
    for (auto _ : state) benchmark::DoNotOptimize(memoryPanel(memory, state.range(0) != 0));
}
BENCHMARK(PanelDirect)->Arg(0)->Arg(1);

void PanelThroughTheBridge(benchmark::State& state) {
    ScriptValue::Array args{ScriptValue(state.range(0) != 0)};
    for (auto _ : state) {
        bool known = false;
        benchmark::DoNotOptimize(world().core->invoke("updateMemory_", args, known));
    }
}
BENCHMARK(PanelThroughTheBridge)->Arg(0)->Arg(1);

void AnswerOnTheWire(benchmark::State& state) {
    bool known = false;
    ScriptValue result = world().core->invoke("updateMemory_", {ScriptValue(true)}, known);
    for (auto _ : state) benchmark::DoNotOptimize(result.toJson().dump());
}
BENCHMARK(AnswerOnTheWire);

}  // namespace

BENCHMARK_MAIN();
