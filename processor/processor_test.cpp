/*
 * Tests the sampler and the panel on described machines, read from test data or built in place.
 * The sampler works on the difference between two readings, so the tests sample, patch the
 * counters and sample again, and the order of these steps decides the expected numbers. The panel
 * tests write shares straight into a sampler whose machine refuses samples. The last test runs the
 * same path through the core's operations, on five machine sizes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/vardle_core.h"
#include "platform/machine/described_machine.h"
#include "platform/posix_files.h"
#include "processor/processor_panel.h"
#include "processor/vard_processor.h"
#include "tests/support/test_machine.h"

namespace vardle {
namespace {

// A file that can't be read fails the test but still yields an empty object, so the test runs on
// without a crash. Text that doesn't parse gives an empty object as well.
Json machineFile(const std::string& name) {
    auto text = PosixFiles::readLimited(
        std::string(VARDLE_SOURCE_DIR) + "/testdata/machines/" + name, 1 << 20);
    EXPECT_TRUE(text) << name;
    auto parsed = parseJson(text.value_or("{}"));
    return std::holds_alternative<Json>(parsed) ? std::get<Json>(parsed) : Json(Json::Object{});
}

// Mind the order of the arguments: idle comes before nice.
Json ticks(int64_t user, int64_t system, int64_t idle, int64_t nice) {
    return Json(Json::Object{{"user", user}, {"system", system}, {"idle", idle}, {"nice", nice}});
}

// Serves both as a whole document and as a patch that replaces the processors of a running
// machine.
Json processors(Json::Array list) {
    return Json(Json::Object{{"host", Json::Object{{"processors", Json(std::move(list))}}}});
}

// A described machine in a home of its own, and a sampler on it.
struct Sampler {
    // home is declared before machine, so its path exists when the machine is built from it.
    explicit Sampler(Json doc) : machine(std::move(doc), home.path()) {
        Platform& p = machine.platform();
        processor = std::make_unique<vardProcessor>(*p.hostStatistics, *p.kernelValues, *p.clock,
                                                    *p.processes);
    }
    testing::TempHome home;
    DescribedMachine machine;
    // Declared last and so destroyed first, while the platform services it was given still exist.
    // A pointer, because those services can be reached only once the machine is built.
    std::unique_ptr<vardProcessor> processor;
};

// The answer stops at 2, while processorsCount keeps the real number.
TEST(ProcessorCount, CapsAtTwoAndKeepsTheUncappedCount) {
    struct Case {
        const char* file;
        int32_t count;
        int16_t processors;
    } cases[] = {{"processors-1.json", 1, 1},
                 {"processors-2.json", 2, 2},
                 {"processors-4.json", 2, 4},
                 {"processors-8.json", 2, 8},
                 {"processors-16.json", 2, 16}};
    for (auto& c : cases) {
        Sampler s(machineFile(c.file));
        EXPECT_EQ(s.processor->getProcessorCount(), c.count) << c.file;
        EXPECT_EQ(s.processor->processorsCount, c.processors) << c.file;
    }
    // An empty document describes no processors, so the count is refused.
    Sampler refused(Json(Json::Object{}));
    // Set by hand to a value the refusal could visibly overwrite.
    refused.processor->processorsCount = 4;
    EXPECT_EQ(refused.processor->getProcessorCount(), 0);
    EXPECT_EQ(refused.processor->processorsCount, 4);  // left as it was
}

TEST(ProcessorSampler, FirstSampleGivesSharesSinceBootAndFiveSeventhsSmoothedUser) {
    // 1000 ticks in all, so 300 user ticks are 30 percent since boot.
    Sampler s(processors({ticks(300, 100, 500, 100)}));
    ASSERT_TRUE(s.processor->updateProcessor());
    EXPECT_FLOAT_EQ(s.processor->currentPercentage[0].user[0], 30);
    // The shares before the first sample count as 0, which leaves 5/7 of 30, about 21.4. System
    // and nice below are given without smoothing.
    EXPECT_FLOAT_EQ(s.processor->getProcessorUsageUser(0), 30.0f * 5 / 7);
    EXPECT_FLOAT_EQ(s.processor->getProcessorUsageSystem(0), 10);
    EXPECT_FLOAT_EQ(s.processor->getProcessorUsageNice(0), 10);
}

TEST(ProcessorSampler, AWrappedCounterGivesASmallPositiveStep) {
    Sampler s(machineFile("counter-wrap.json"));
    ASSERT_TRUE(s.processor->updateProcessor());
    // user 4294967290 -> 10 is 16 ticks, idle 4294967000 -> 200 is 496 ticks.
    s.machine.patch(processors({ticks(10, 100 + 88, 200, 0), ticks(10, 10, 10, 0)}));
    ASSERT_TRUE(s.processor->updateProcessor());
    const cpuUsage& u = s.processor->currentPercentage[0];
    // The elapsed ticks are 16 + 88 + 496 = 600. The step across the wrap is 6 ticks up to 2^32
    // and 10 after it.
    EXPECT_FLOAT_EQ(u.user[0], 16.0f / 600 * 100);
    EXPECT_FLOAT_EQ(u.system[0], 88.0f / 600 * 100);
    EXPECT_EQ(u.nice[0], 0);
}

TEST(ProcessorSampler, NoElapsedTickGivesZeroSharesNeverNaN) {
    // Processor 1 starts with four zero counters, so its very first share would already be a
    // division of 0 by 0.
    Sampler s(processors({ticks(300, 100, 500, 100), ticks(0, 0, 0, 0)}));
    ASSERT_TRUE(s.processor->updateProcessor());  // processor 1 has no tick since boot
    ASSERT_TRUE(s.processor->updateProcessor());  // and neither has processor 0 since
    for (int i = 0; i < 2; ++i) {
        const cpuUsage& u = s.processor->currentPercentage[i];
        EXPECT_EQ(u.user[0], 0) << i;
        EXPECT_EQ(u.system[0], 0) << i;
        EXPECT_EQ(u.nice[0], 0) << i;
    }
    EXPECT_EQ(s.processor->getProcessorUsageUser(1), 0);
    // The panel samples once more, again without a tick gone by; its texts for the second unit
    // have to read plain zeros.
    auto panel = processorPanel(*s.processor, 2);
    EXPECT_EQ(panel[2], ScriptValue("0%"));
    EXPECT_EQ(panel[6], ScriptValue("Images/ProcessorBarsMedium/0.png"));
}

TEST(ProcessorSampler, ARefusedSampleKeepsCountersAndShares) {
    Sampler s(processors({ticks(300, 100, 500, 100)}));
    s.processor->updateProcessor();
    // Null takes the processors away, so the next sample is refused.
    s.machine.patch(Json(Json::Object{{"host", Json::Object{{"processors", nullptr}}}}));
    EXPECT_FALSE(s.processor->updateProcessor());
    EXPECT_FLOAT_EQ(s.processor->currentPercentage[0].user[0], 30);
    // The old counter has to stay, since the next good sample is measured against it.
    EXPECT_EQ(s.processor->lastUsage[0].user, 300u);
}

// Each processor i gets user 10 + i, system 20 + i, nice i in percent of 100 ticks.
Json distinctShares(int n) {
    Json::Array list;
    // The idle part makes up the rest: (10 + i) + (20 + i) + (70 - 3i) + i = 100, so ticks and
    // percent are the same number.
    for (int i = 0; i < n; ++i) list.push_back(ticks(10 + i, 20 + i, 70 - 3 * i, i));
    return processors(list);
}

// As processor i's shares differ by i, a unit's share shows which processors went into it. With 4,
// unit 0 has the mean of 0 and 1; with 8, unit 0 has 5.5, the mean of 4 to 7, and unit 1 has 1.5,
// that of 0 to 3. With 3 or 16 the units are processors 0 and 1 themselves.
TEST(ProcessorSampler, GroupsFourAndEightProcessorsIntoTwoUnits) {
    struct Case {
        int16_t count;
        float index0;  // mean processor number in unit 0
        float index1;
    } cases[] = {{4, 0.5f, 2.5f}, {8, 5.5f, 1.5f}, {3, 0, 1}, {16, 0, 1}};
    for (auto& c : cases) {
        Sampler s(distinctShares(c.count));
        s.processor->getProcessorCount();
        s.processor->updateProcessor();
        // The two sizes whose processors are averaged into units; the expected user share depends
        // on it.
        bool grouped = c.count == 4 || c.count == 8;
        for (auto [index, mean] : {std::pair{0, c.index0}, std::pair{1, c.index1}}) {
            // Ungrouped user shares are smoothed: the first sample's 5/7.
            float user = grouped ? 10 + mean : (10 + mean) * 5 / 7;
            EXPECT_FLOAT_EQ(s.processor->getProcessorUsageUser(index), user) << c.count;
            EXPECT_FLOAT_EQ(s.processor->getProcessorUsageSystem(index), 20 + mean) << c.count;
            EXPECT_FLOAT_EQ(s.processor->getProcessorUsageNice(index), mean) << c.count;
        }
    }
}

TEST(ProcessorSampler, KeepsSharesOfProcessorsBeyondTheEighth) {
    // The first sample sets the baseline. Measured from 1000 × (i + 1), 500, 8000 and 100 ticks,
    // the next one adds i, 2, 98 - i and 0, which is 100 together, so each step reads as percent.
    Sampler s(machineFile("processors-16.json"));
    s.processor->updateProcessor();
    Json::Array next;
    for (int i = 0; i < 16; ++i)
        next.push_back(ticks(1000 * (i + 1) + i, 500 + 2, 8000 + 98 - i, 100));
    s.machine.patch(processors(next));
    s.processor->updateProcessor();
    const auto& all = s.processor->allProcessorShares();
    ASSERT_EQ(all.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(all[i].user, static_cast<float>(i)) << i;
        EXPECT_FLOAT_EQ(all[i].system, 2) << i;
        EXPECT_EQ(all[i].nice, 0) << i;
    }
    // The script form has to carry all 16 processors as well, not just the two units of the panel.
    auto script = allProcessorsUsage(*s.processor);
    ASSERT_EQ(script.size(), 16u);
    const auto& last = script[15].array();
    ASSERT_EQ(last.size(), 3u);
    // The shares reach the page as 32-bit floats, not as integers or texts.
    EXPECT_TRUE(last[0].isFloat());
    EXPECT_FLOAT_EQ(static_cast<float>(last[0].number()), 15);
    EXPECT_FLOAT_EQ(static_cast<float>(last[1].number()), 2);
}

TEST(ProcessorFrequency, MapsTheCurrentValueOntoTheRangeSeen) {
    Sampler s(machineFile("processors-2.json"));
    EXPECT_EQ(s.processor->getProcessorFrequencyMHz(), 2400);  // no current value: the maximum
    // A current value alone isn't enough: until the processors have been counted, the answer below
    // stays at the maximum.
    s.machine.patch(Json(Json::Object{{"kernel", Json::Object{{"cpu_current_freq", 1200}}}}));
    EXPECT_EQ(s.processor->getProcessorFrequencyMHz(), 2400);  // count 0: 0 x v
    s.processor->getProcessorCount();
    // 1200 in the range 1000..1300: (2400 - 1000) x (200 / 300) + 1000.
    EXPECT_EQ(s.processor->getProcessorFrequencyMHz(), 1933);
    // 1500 lies above the 1300 seen so far, so the range becomes 1000..1500 and the fraction 500 /
    // 500 = 1, which gives the maximum.
    s.machine.patch(Json(Json::Object{{"kernel", Json::Object{{"cpu_current_freq", 1500}}}}));
    EXPECT_EQ(s.processor->getProcessorFrequencyMHz(), 2400);  // the highest seen is the maximum
    EXPECT_EQ(s.processor->maxCpuFreq, 1500);
    // Without a maximum there is nothing to map onto, even though a current value is still
    // described.
    s.machine.patch(Json(Json::Object{{"kernel", Json::Object{{"cpufrequency_max", nullptr}}}}));
    EXPECT_EQ(s.processor->getProcessorFrequencyMHz(), 0);

    Sampler one(machineFile("processors-1.json"));
    one.machine.patch(Json(Json::Object{{"kernel", Json::Object{{"cpu_current_freq", 1200}}}}));
    one.processor->getProcessorCount();
    EXPECT_EQ(one.processor->getProcessorFrequencyMHz(), 2400);  // 1 / 2 truncates to 0
}

TEST(ProcessorUptime, IsNowMinusBootTimeOrZero) {
    Sampler s(machineFile("processors-2.json"));
    EXPECT_EQ(s.processor->getProcessorUptime(), 3 * 86400 + 5 * 3600);
    // A boot time of 0 counts as unknown; taken at its word it would give an uptime of 1800000000
    // seconds.
    s.machine.patch(Json(Json::Object{{"kernel", Json::Object{{"boottime", 0}}}}));
    EXPECT_EQ(s.processor->getProcessorUptime(), 0);
    s.machine.patch(Json(Json::Object{{"kernel", Json::Object{{"boottime", nullptr}}}}));
    EXPECT_EQ(s.processor->getProcessorUptime(), 0);
}

// The extreme values would overflow a plain subtraction, and -1e300 fits no integer at all. The
// cases around 1800000000 pin the edge: the same second gives 0, one second earlier gives 1.
TEST(ProcessorUptime, IsZeroForABootTimeNoMachineHasAndNeverOverflows) {
    // The clock of processors-2.json reads 1800000000.
    struct Case {
        Json boot;
        int32_t uptime;
    } cases[] = {
        {Json(INT64_MIN), 0},
        {Json(int64_t{-1}), 0},
        {Json(INT64_MAX), 0},
        {Json(int64_t{1800000001}), 0},  // a second in the future
        {Json(4102444800.0), 0},         // the year 2100
        {Json(-1e300), 0},
        {Json(int64_t{1800000000}), 0},  // booted this second
        {Json(int64_t{1799999999}), 1},
        {Json(int64_t{1}), 1799999999},
    };
    for (auto& c : cases) {
        Sampler s(machineFile("processors-2.json"));
        s.machine.patch(Json(Json::Object{{"kernel", Json::Object{{"boottime", c.boot}}}}));
        EXPECT_EQ(s.processor->getProcessorUptime(), c.uptime) << c.boot.dump();
        auto panel = processorPanel(*s.processor, 1);
        // The panel shows whole minutes, so anything under 60 seconds reads as zero.
        if (c.uptime < 60) {
            EXPECT_EQ(panel[8], ScriptValue("00:00")) << c.boot.dump();
            EXPECT_EQ(panel[9], ScriptValue("00:00")) << c.boot.dump();
        }
    }
    // A clock far ahead of a boot long ago: the most seconds the count holds, not a wrap.
    Sampler s(machineFile("processors-2.json"));
    // The difference is close to 1e11, far above the 2147483647 an int32_t can hold.
    s.machine.patch(testing::json(R"({"clock": {"now": 1e11}, "kernel": {"boottime": 1}})"));
    EXPECT_EQ(s.processor->getProcessorUptime(), INT32_MAX);
}

// The panel on shares set by hand: the machine refuses samples, so they stay.
struct Panel : Sampler {
    // No host part is described, so samples and the load are refused. The boot time equals the
    // machine's clock, which makes the uptime 0 until a test patches it.
    Panel() : Sampler(Json(Json::Object{{"kernel", Json::Object{{"boottime", 1800000000}}}})) {}
    void unit(int i, float user, float system, float nice = 0) {
        cpuUsage& u = processor->currentPercentage[i];
        // The three user values are the history the smoothing runs over.
        u.user = {user, user, user};  // smoothing of equal shares gives the share
        u.system[0] = system;
        u.nice[0] = nice;
    }
    // processorPanel does try to sample here; the refusal is what keeps the shares set by hand.
    ScriptValue::Array panel(int32_t count) { return processorPanel(*processor, count); }
};

TEST(ProcessorPanelTest, ShowsOneUnitAloneOnAOneProcessorMachine) {
    Panel p;
    p.unit(0, 30, 10, 5);
    // Shares that must not show up anywhere when the count is 1.
    p.unit(1, 90, 9);
    auto r = p.panel(1);
    // 30 user + 10 system + 5 nice. With one unit the mean equals the unit's own total.
    EXPECT_EQ(r[0], ScriptValue("45%"));
    EXPECT_EQ(r[1], ScriptValue("45%"));
    EXPECT_EQ(r[2], ScriptValue("0%"));
    EXPECT_EQ(r[3], ScriptValue("30%"));
    EXPECT_EQ(r[4], ScriptValue("15%"));
    // A bare "0" in place of an image path: there is no second bar.
    EXPECT_EQ(r[6], ScriptValue("0"));
}

TEST(ProcessorPanelTest, AveragesTwoClampedUnits) {
    Panel p;
    p.unit(0, 70, 30, 10);  // 110: clamped to 100, step 11
    p.unit(1, 20, 10);
    auto r = p.panel(2);
    // (100 + 30) / 2; without the clamp it would be 70.
    EXPECT_EQ(r[0], ScriptValue("65%"));
    EXPECT_EQ(r[1], ScriptValue("100%"));
    EXPECT_EQ(r[2], ScriptValue("30%"));
    // (70 + 20) / 2, and for the next text (40 + 10) / 2, where the first unit's 40 is system and
    // nice together.
    EXPECT_EQ(r[3], ScriptValue("45%"));
    EXPECT_EQ(r[4], ScriptValue("25%"));
    // 110 × 0.11 = 12.1 is held at the last image, 11; the second unit's 30 × 0.11 = 3.3 rounds to
    // 3.
    EXPECT_EQ(r[5], ScriptValue("Images/ProcessorBarsMedium/11.png"));
    EXPECT_EQ(r[6], ScriptValue("Images/ProcessorBarsMedium/3.png"));
}

TEST(ProcessorPanelTest, ShowsZeroForTheMeansBeforeAnyUnitIsCounted) {
    Panel p;
    p.unit(0, 40, 20);
    auto r = p.panel(0);
    EXPECT_EQ(r[0], ScriptValue("0%"));
    // A unit's own text doesn't depend on the count, so it shows 40 + 20 while the means read 0.
    EXPECT_EQ(r[1], ScriptValue("60%"));
    EXPECT_EQ(r[3], ScriptValue("0%"));
    EXPECT_EQ(r[4], ScriptValue("0%"));
}

// 50 gives 5.5 and rounds up to 6. -20 and 160 are already limited to 0 and 100 as user shares,
// before the image is chosen.
TEST(ProcessorPanelTest, PicksBarImageSteps) {
    struct Case {
        float total;
        const char* step;
    } cases[] = {{0, "0"}, {45, "5"}, {50, "6"}, {77, "8"}, {100, "11"}, {-20, "0"}, {160, "11"}};
    for (auto& c : cases) {
        Panel p;
        p.unit(0, c.total, 0);
        EXPECT_EQ(p.panel(1)[5],
                  ScriptValue(std::string("Images/ProcessorBarsMedium/") + c.step + ".png"))
            << c.total;
    }
}

// 59 seconds is the last value that shows no minute, 86400 the first that switches from clock time
// to days and the one that takes the singular. From a day on the hours are dropped.
TEST(ProcessorPanelTest, FormatsUptimeLoadAndClock) {
    struct Case {
        int64_t uptime;
        const char* shortForm;
        const char* longForm;
    } cases[] = {{59, "00:00", "00:00"},
                 {3661, "01:01", "01:01"},
                 {86400, "1d", "1 day"},
                 {3 * 86400 + 5 * 3600, "3d", "3 days"}};
    for (auto& c : cases) {
        Panel p;
        // Moves the boot back by the wanted uptime while the clock stands still.
        p.machine.patch(
            Json(Json::Object{{"kernel", Json::Object{{"boottime", 1800000000 - c.uptime}}}}));
        auto r = p.panel(1);
        EXPECT_EQ(r[8], ScriptValue(c.shortForm)) << c.uptime;
        EXPECT_EQ(r[9], ScriptValue(c.longForm)) << c.uptime;
    }
    // 999 MHz falls just short of the smallest clock shown, and 2.167 rounds up to 2.2. An unknown
    // clock, 0, reads the same as one too low.
    struct Clock {
        int64_t hz;
        const char* text;
    } clocks[] = {{999000000, "??Hz"}, {1000000000, "1.0GHz"}, {2167000000, "2.2GHz"}, {0, "??Hz"}};
    for (auto& c : clocks) {
        Panel p;
        p.machine.patch(Json(Json::Object{{"kernel", Json::Object{{"cpufrequency_max", c.hz}}},
                                          {"host", Json::Object{{"load", 0.567}}}}));
        auto r = p.panel(1);
        EXPECT_EQ(r[10], ScriptValue(c.text)) << c.hz;
        EXPECT_EQ(r[7], ScriptValue("0.57"));
    }
    // No load is described on this machine, and the text falls back to zero.
    Panel noLoad;
    EXPECT_EQ(noLoad.panel(1)[7], ScriptValue("0.00"));
}

TEST(ProcessorPanelTest, FollowsALoadBetweenTwoSamplesOnEveryMachineSize) {
    for (int n : {1, 2, 4, 8, 16}) {
        Json doc = machineFile("processors-" + std::to_string(n) + ".json");
        testing::TempHome home;
        DescribedMachine m(doc, home.path());
        vardleCore core(m.platform());
        bool known;
        // Stores the count in the core, which the panel calls below depend on.
        core.invoke("getProcessorCount", {}, known);
        // This sample is the baseline; its shares since boot go into the smoothing history.
        core.invoke("updateProcessor_", {0}, known);
        // Every processor: 80 user, 10 system, 10 idle ticks since.
        Json::Array next;
        // Adding 80 + 10 + 10 = 100 ticks to each processor makes the expected shares equal to the
        // ticks.
        for (auto& p : doc.at({"host", "processors"}).asArray())
            next.push_back(ticks(p["user"].asInt() + 80, p["system"].asInt() + 10,
                                 p["idle"].asInt() + 10, p["nice"].asInt()));
        m.patch(processors(next));
        // A text is accepted where a number is declared, and the operation doesn't look at it.
        auto r = core.invoke("updateProcessor_", {"ignored"}, known).array();
        ASSERT_EQ(r.size(), 11u);
        // Grouped units (4 and 8) show the latest share; single processors the smoothed one,
        // whose older history holds the shares since boot and 0.
        int user = std::stoi(r[3].string());
        if (n == 4 || n == 8) {
            EXPECT_EQ(r[1], ScriptValue("90%")) << n;
            EXPECT_EQ(user, 80) << n;
        } else {
            // The new share alone contributes 80 × 5/7, about 57.1. The older shares add something
            // but lie lower, so the result stays under 80.
            EXPECT_GE(user, 57) << n;
            EXPECT_LT(user, 80) << n;
        }
        if (n == 1) {
            EXPECT_EQ(r[2], ScriptValue("0%"));
        }
        // System shares aren't smoothed, so the 10 ticks show in full on every size.
        EXPECT_EQ(r[4], ScriptValue("10%")) << n;
        EXPECT_EQ(r[10], ScriptValue("2.4GHz")) << n;
        EXPECT_EQ(r[8], ScriptValue("3d")) << n;
    }
}

}  // namespace
}  // namespace vardle
