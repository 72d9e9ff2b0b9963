#include "core/metrics.h"

#include <gtest/gtest.h>

#include <set>

#include "core/areas.h"
#include "core/vardle_core.h"
#include "tests/support/test_machine.h"

namespace vardle {
namespace {

using namespace vardle::testing;

const MetricFamily* family(const Metrics& m, const std::string& name) {
    for (auto& f : m)
        if (f.name == name) return &f;
    return nullptr;
}

TEST(Metrics, GiveTheSamplersFiguresInBaseUnits) {
    TempHome home;
    DescribedMachine machine(json(R"({
        "host": {"vm": {"free": 256, "active": 512, "inactive": 0, "wired": 256}, "load": 0.75,
                 "processors": [{"user": 100, "system": 50, "idle": 850, "nice": 0},
                                {"user": 0, "system": 0, "idle": 1000, "nice": 0}]},
        "kernel": {"cpufrequency_max": 2400000000, "boottime": 1799990000},
        "swap": {"files": {"swapfile0": 67108864}}
    })"),
                             home.path());
    RecordingPage page;
    machine.platform().widgetLayer = &page;
    auto core = vardleCore::initWithWebView(machine.platform(), &page);
    Metrics m = sampleMetrics(*core);

    const MetricFamily* memory = family(m, "vardle_memory_bytes");
    ASSERT_TRUE(memory);
    ASSERT_EQ(memory->samples.size(), 4u);
    EXPECT_EQ(memory->samples[0].labels[0].second, "free");
    EXPECT_EQ(memory->samples[0].value, 1048576);
    EXPECT_EQ(family(m, "vardle_memory_total_bytes")->samples[0].value, 4194304);
    EXPECT_EQ(family(m, "vardle_swap_bytes")->samples[0].value, 67108864);
    EXPECT_EQ(family(m, "vardle_load1")->samples[0].value, 0.75);
    EXPECT_EQ(family(m, "vardle_processor_max_frequency_hertz")->samples[0].value, 2.4e9);
    EXPECT_EQ(family(m, "vardle_boot_time_seconds")->samples[0].value, 1799990000);
    const MetricFamily* user = family(m, "vardle_processor_user_ratio");
    ASSERT_TRUE(user);
    ASSERT_EQ(user->samples.size(), 2u);
    EXPECT_FLOAT_EQ(static_cast<float>(user->samples[0].value), 0.1f);
    EXPECT_EQ(user->samples[1].labels[0], (std::pair<std::string, std::string>{"processor", "1"}));

    // The next scrape's shares are those since this one.
    machine.patch(json(R"({"host": {"processors": [{"user": 150, "system": 50, "idle": 900,
                                                     "nice": 0},
                                                    {"user": 100, "system": 0, "idle": 1000,
                                                     "nice": 0}]}})"));
    m = sampleMetrics(*core);
    EXPECT_FLOAT_EQ(static_cast<float>(family(m, "vardle_processor_user_ratio")->samples[0].value),
                    0.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(family(m, "vardle_processor_user_ratio")->samples[1].value),
                    1.0f);
}

TEST(Metrics, ASourceWithNothingGivesNoSeries) {
    TempHome home;
    DescribedMachine machine(json("{}"), home.path());
    RecordingPage page;
    machine.platform().widgetLayer = &page;
    auto core = vardleCore::initWithWebView(machine.platform(), &page);
    Metrics m = sampleMetrics(*core);
    for (const char* absent : {"vardle_memory_bytes", "vardle_memory_total_bytes", "vardle_load1",
                               "vardle_processor_user_ratio",
                               "vardle_processor_max_frequency_hertz", "vardle_boot_time_seconds"})
        EXPECT_EQ(family(m, absent), nullptr) << absent;
}

TEST(Areas, EveryRowGivesMetricsOrSaysItHasNone) {
    for (const Area& area : areas()) EXPECT_TRUE(statesItsMetrics(area)) << area.name;
    EXPECT_TRUE(statesItsMetrics(Area{"said", coreOperations, NoMetrics{}}));
    // A row that says neither is refused, whether the entry is left out or null.
    EXPECT_FALSE(statesItsMetrics(Area{"unsaid", coreOperations, {}}));
    EXPECT_FALSE(statesItsMetrics(Area{"null", coreOperations, MetricsEntry{nullptr}}));
}

TEST(Areas, JoinEveryScriptNameOnce) {
    std::set<std::string_view> seen;
    size_t count = 0;
    for (const Area& area : areas())
        for (const Operation& op : area.operations()) {
            EXPECT_TRUE(seen.insert(op.scriptName).second) << op.scriptName << " in " << area.name;
            ++count;
        }
    EXPECT_EQ(operationNames().size(), count);
}

}  // namespace
}  // namespace vardle
