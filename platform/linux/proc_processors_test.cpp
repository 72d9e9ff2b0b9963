#include "platform/linux/proc_processors.h"

#include <gtest/gtest.h>

#include "platform/linux/proc_host_statistics.h"
#include "platform/linux/sysfs_kernel_values.h"
#include "platform/posix_files.h"

namespace vardle::linux_source {
namespace {

const std::string kTrees = std::string(VARDLE_SOURCE_DIR) + "/testdata/linux/";

std::string fixture(const std::string& path) {
    auto text = PosixFiles::readLimited(kTrees + path, 1 << 22);
    EXPECT_TRUE(text) << path;
    return text.value_or("");
}

TEST(ProcStat, ParsesEveryProcessorOfASixtyFourProcessorServer) {
    auto stat = parseProcStat(fixture("server-64/proc/stat"));
    ASSERT_TRUE(stat);
    ASSERT_EQ(stat->processors.size(), 64u);
    EXPECT_EQ(stat->bootTime, 1717403123);
    // cpu0 53464097 19772 7624039 798935572 60631 0 19494 840 4389 0
    const ProcessorTicks& p0 = stat->processors[0];
    EXPECT_EQ(p0.user, 53464097u);
    EXPECT_EQ(p0.nice, 19772u);
    EXPECT_EQ(p0.system, 7624039u + 0 + 19494 + 840);
    EXPECT_EQ(p0.idle, 798935572u + 60631);
    // cpu63's idle is beyond 32 bits: its low 32 bits are kept, and the sampler's wrapping
    // difference makes the step right.
    EXPECT_EQ(stat->processors[63].idle, static_cast<uint32_t>(5000000000ull + 848428));
}

TEST(ProcStat, ParsesTheCaptureOfThisSixteenProcessorMachine) {
    auto stat = parseProcStat(fixture("vm-16/proc/stat"));
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat->processors.size(), 16u);
    EXPECT_TRUE(stat->bootTime);
}

TEST(ProcStat, HandlesShortTruncatedAndGarbageInput) {
    struct Case {
        const char* text;
        size_t processors;  // 0: no result
    } cases[] = {
        {"", 0},
        {"cpu  1 2 3 4\n", 0},                // the sum line alone is no processor
        {"cpu0 1 2 3 4\n", 1},                // an old kernel's four fields
        {"cpu0 1 2 3\n", 0},                  // too few
        {"cpu0 1 2 x 4 5\ncpu1 1 2 3 4", 1},  // a garbled line is dropped, a last line counts
        {"cpu0 99999999999999999999999 1 1 1\n", 0},
        {"cpuX 1 2 3 4\ncpu 1\n\n\n", 0},
        {"cpu0 1 2 3 4 5 6 7 8 9 10 11 12 13 14\n", 1},  // fields a future kernel may add
        {"\xff\xfe cpu0 1 2 3 4\0garbage", 0},
    };
    for (auto& c : cases) {
        auto stat = parseProcStat(c.text);
        EXPECT_EQ(stat ? stat->processors.size() : 0, c.processors) << c.text;
    }
    std::string huge(1 << 20, '9');
    EXPECT_FALSE(parseProcStat("cpu0 " + huge + " 1 2 3\n"));
}

TEST(ProcStat, ReadsLoadAverageAndCpuinfoClock) {
    EXPECT_DOUBLE_EQ(*parseLoadAverage("0.57 0.41 0.30 1/123 4567\n"), 0.57);
    EXPECT_FALSE(parseLoadAverage(""));
    EXPECT_FALSE(parseLoadAverage("nan 1 1"));
    EXPECT_FALSE(parseLoadAverage("abc"));
    EXPECT_DOUBLE_EQ(*highestCpuinfoMHz("cpu MHz\t\t: 2599.998\ncpu MHz\t: 3100.5\ncpu MHz: x\n"),
                     3100.5);
    EXPECT_FALSE(highestCpuinfoMHz("model name: cpu\n"));
}

TEST(ProcStat, ReadsAProcessStatWhoseNameHoldsBlanksAndParentheses) {
    std::string line =
        "4242 (Web (Content) x) R 1 2 3 4 5 6 7 8 9 10 150 50 0 0 20 0 1 0 100 123456 789 18446744"
        "073709551615\n";
    auto s = parseProcessStat(line);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->command, "Web (Content) x");
    EXPECT_EQ(s->ticks, 200u);
    EXPECT_EQ(s->residentPages, 789);
    EXPECT_FALSE(parseProcessStat("4242 (sh) R 1 2"));
    EXPECT_FALSE(parseProcessStat(") 4242 ("));
    EXPECT_FALSE(parseProcessStat(""));
}

TEST(ProcHostStatistics, ReadsProcessorsAndLoadFromAProcRoot) {
    ProcHostStatistics host(kTrees + "server-64/proc");
    auto load = host.processorLoad();
    ASSERT_TRUE(load);
    EXPECT_EQ(load->size(), 64u);
    EXPECT_DOUBLE_EQ(*host.loadAverage(), 12.47);
    ProcHostStatistics missing(kTrees + "nowhere/proc");
    EXPECT_FALSE(missing.processorLoad());
    EXPECT_FALSE(missing.loadAverage());
}

TEST(SysfsKernelValues, TakesTheHighestCpufreqMaximumAndFallsBackToCpuinfo) {
    SysfsKernelValues server(kTrees + "server-64/proc", kTrees + "server-64/sys");
    EXPECT_EQ(server.cpuFrequencyMax(), 3700000000u);
    EXPECT_EQ(server.bootTime(), 1717403123);
    EXPECT_FALSE(server.cpuCurrentFrequency());
    // A virtual machine without cpufreq: the highest "cpu MHz".
    SysfsKernelValues vm(kTrees + "vm-16/proc", kTrees + "vm-16/sys");
    auto max = vm.cpuFrequencyMax();
    ASSERT_TRUE(max);
    EXPECT_GT(*max, 100000000u);
}

}  // namespace
}  // namespace vardle::linux_source
