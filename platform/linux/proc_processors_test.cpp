/*
 * Pins the /proc parsers to known figures, then the readers built on them to whole directory
 * trees. Captures under testdata/linux supply full files whose expected sums are worked out by
 * hand, while tables of short strings hold the malformed and boundary input. Tests that need other
 * files build a Tree, write into its proc and sys, and then construct a ProcHostStatistics or
 * SysfsKernelValues on those roots. The last test puts FIFOs in place of the files and reads them
 * on a second thread, so that a blocked read shows up as a failure.
 */
#include "platform/linux/proc_processors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "platform/linux/proc_host_statistics.h"
#include "platform/linux/sysfs_kernel_values.h"
#include "platform/posix_files.h"
#include "tests/support/test_machine.h"

namespace vardle::linux_source {
namespace {

const std::string kTrees = std::string(VARDLE_SOURCE_DIR) + "/testdata/linux/";

// A failed read is recorded here but doesn't end the test, since gtest's ASSERT macros need a
// function returning void. The caller then gets empty text, for which the parsers have no result,
// and its own ASSERT stops it.
std::string fixture(const std::string& path) {
    auto text = PosixFiles::readLimited(kTrees + path, 1 << 22);
    EXPECT_TRUE(text) << path;
    return text.value_or("");
}

TEST(ProcStat, ParsesEveryProcessorOfASixtyFourProcessorServer) {
    auto stat = parseProcStat(fixture("server-64/proc/stat"));
    ASSERT_TRUE(stat);
    ASSERT_EQ(stat->processors.size(), 64u);
    // cpu0 53464097 19772 7624039 798935572 60631 0 19494 840 4389 0
    const ProcessorTicks& p0 = stat->processors[0];
    EXPECT_EQ(p0.user, 53464097u);
    EXPECT_EQ(p0.nice, 19772u);
    // Irq, softirq and steal are added in: 7624039 + 0 + 19494 + 840 = 7644373. The guest time
    // 4389 is left out, as adding it would count it twice.
    EXPECT_EQ(p0.system, 7624039u + 0 + 19494 + 840);
    EXPECT_EQ(p0.idle, 798935572u + 60631);
    // cpu63's idle is beyond 32 bits: its low 32 bits are kept, and the sampler's wrapping
    // difference makes the step right.
    EXPECT_EQ(stat->processors[63].idle, static_cast<uint32_t>(5000000000ull + 848428));
}

TEST(ProcStat, ParsesTheCaptureOfThisSixteenProcessorMachine) {
    std::string text = fixture("vm-16/proc/stat");
    auto stat = parseProcStat(text);
    ASSERT_TRUE(stat);
    ASSERT_EQ(stat->processors.size(), 16u);
    // The sums are spelled out in the order of the captured fields, so a wrong mapping can be
    // traced to its field: cpu7 gives system 731 + 0 + 1 + 5 = 737 and idle 127186 + 10 = 127196.
    struct Expected {
        size_t index;
        uint32_t user, nice, system, idle;
    } expected[] = {
        // cpu0 5273 0 762 126396 20 0 109 10 0 0
        {0, 5273, 0, 762 + 0 + 109 + 10, 126396 + 20},
        // cpu7 4595 0 731 127186 10 0 1 5 0 0
        {7, 4595, 0, 731 + 0 + 1 + 5, 127186 + 10},
        // cpu15 10691 0 2407 118529 687 0 100 14 0 0
        {15, 10691, 0, 2407 + 0 + 100 + 14, 118529 + 687},
    };
    for (auto& e : expected) {
        const ProcessorTicks& p = stat->processors[e.index];
        EXPECT_EQ(p.user, e.user) << e.index;
        EXPECT_EQ(p.nice, e.nice) << e.index;
        EXPECT_EQ(p.system, e.system) << e.index;
        EXPECT_EQ(p.idle, e.idle) << e.index;
    }
    EXPECT_EQ(parseBootTime(text), 1797610438);
}

TEST(ProcStat, ReadsTheBootTimeForItself) {
    // With two btime lines the first one decides. 9223372036854775808 is 2^63, one more than
    // int64_t can hold, and must not wrap round; "17x" is refused whole and not cut to 17.
    struct Case {
        const char* text;
        std::optional<int64_t> boot;
    } cases[] = {
        {"btime 1717403123\n", 1717403123},  // no processor lines: still the boot time
        {"cpu  1 2 3 4\nintr 5\nbtime 1717403123", 1717403123},
        {"cpu0 1 2 3 4\nbtime 1717403123\nbtime 5\n", 1717403123},
        {"btime -9223372036854775808\n", std::nullopt},  // before 1970: no boot time
        {"btime -1\n", std::nullopt},
        {"btime 0\n", std::nullopt},
        {"btime 9223372036854775808\n", std::nullopt},  // beyond 64 bits
        {"btime 17x\n", std::nullopt},
        {"btime\n", std::nullopt},
        {"cpu0 1 2 3 4\n", std::nullopt},
        {"", std::nullopt},
    };
    for (auto& c : cases) EXPECT_EQ(parseBootTime(c.text), c.boot) << c.text;
}

TEST(ProcStat, HandlesShortTruncatedAndGarbageInput) {
    // A bad line costs that line alone: after the garbled cpu0, cpu1 still counts. The 23-digit
    // figure overflows 64 bits, and as its line is the only one, the whole parse has no result.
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
    // A number of 1048576 digits has to drop its line, not yield a clipped counter.
    std::string huge(1 << 20, '9');
    EXPECT_FALSE(parseProcStat("cpu0 " + huge + " 1 2 3\n"));
}

TEST(ProcStat, GivesEveryModeAtFullWidthWithTheProcessorsNumber) {
    std::vector<ProcessorModeTicks> modes;
    ASSERT_TRUE(parseProcStatModes(fixture("server-64/proc/stat"), modes));
    ASSERT_EQ(modes.size(), 64u);
    // cpu0 53464097 19772 7624039 798935572 60631 0 19494 840 4389 0
    const ProcessorModeTicks& p0 = modes[0];
    EXPECT_EQ(p0.cpu, 0u);
    EXPECT_EQ(p0.user, 53464097u);
    EXPECT_EQ(p0.nice, 19772u);
    // Unlike in parseProcStat nothing is folded together: system is the bare 7624039, and iowait,
    // irq, softirq and steal keep fields of their own.
    EXPECT_EQ(p0.system, 7624039u);
    EXPECT_EQ(p0.idle, 798935572u);
    EXPECT_EQ(p0.iowait, 60631u);
    EXPECT_EQ(p0.irq, 0u);
    EXPECT_EQ(p0.softirq, 19494u);
    EXPECT_EQ(p0.steal, 840u);
    // Beyond 32 bits nothing is cut.
    EXPECT_EQ(modes[63].idle, 5000000000ull);
    // An offline processor is a gap in the numbers; an older kernel's missing fields are 0.
    ASSERT_TRUE(parseProcStatModes("cpu  9 9 9 9\ncpu0 1 2 3 4\ncpu2 5 6 7 8 9\n", modes));
    // The list still held the capture's 64 records, so a size of 2 also proves that it was emptied
    // first.
    ASSERT_EQ(modes.size(), 2u);
    // A position in the list is not a processor number: the second record belongs to processor 2.
    EXPECT_EQ(modes[1].cpu, 2u);
    EXPECT_EQ(modes[1].iowait, 9u);
    EXPECT_EQ(modes[1].steal, 0u);
    EXPECT_FALSE(parseProcStatModes("cpu 1 2 3 4\nintr 5\n", modes));
}

TEST(ProcStat, ReadsLoadAverageAndCpuinfoClock) {
    auto loads = parseLoadAverages("0.57 0.41 0.30 1/123 4567\n");
    ASSERT_TRUE(loads);
    EXPECT_DOUBLE_EQ(loads->five, 0.41);
    EXPECT_DOUBLE_EQ(loads->fifteen, 0.30);
    // In turn: no field, one too few, a word in the middle, a negative average. Two sound averages
    // are not enough for a result.
    for (const char* bad : {"", "0.5 0.4", "0.5 x 0.3", "0.5 0.4 -1"})
        EXPECT_FALSE(parseLoadAverages(bad)) << bad;
    EXPECT_DOUBLE_EQ(*parseLoadAverage("0.57 0.41 0.30 1/123 4567\n"), 0.57);
    EXPECT_FALSE(parseLoadAverage(""));
    // The standard floating-point parsers accept "nan", so a successful conversion alone doesn't
    // make a field a load.
    EXPECT_FALSE(parseLoadAverage("nan 1 1"));
    EXPECT_FALSE(parseLoadAverage("abc"));
    EXPECT_DOUBLE_EQ(*highestCpuinfoMHz("cpu MHz\t\t: 2599.998\ncpu MHz\t: 3100.5\ncpu MHz: x\n"),
                     3100.5);
    EXPECT_FALSE(highestCpuinfoMHz("model name: cpu\n"));
    // A figure no processor has is passed over and hides no sound one.
    EXPECT_DOUBLE_EQ(*highestCpuinfoMHz("cpu MHz: 1e308\ncpu MHz: 2400.0\ncpu MHz: 20000.5\n"),
                     2400.0);
    // The upper bound is inclusive: 20000 MHz is 20000000 kHz, exactly kHighestClockKHz, while the
    // 20000.5 above lies 500 kHz beyond it.
    EXPECT_DOUBLE_EQ(*highestCpuinfoMHz("cpu MHz: 20000\ncpu MHz: 1\n"), 20000.0);
    // 0.5 MHz is 500 kHz, under kLowestClockKHz. With no plausible line left the answer is
    // nullopt, not 0.
    EXPECT_FALSE(highestCpuinfoMHz("cpu MHz: 0.5\ncpu MHz: -3000\ncpu MHz: 1e308\n"));
}

TEST(ProcStat, ReadsAProcessStatWhoseNameHoldsBlanksAndParentheses) {
    // The name runs to the last closing parenthesis, so its own blanks and parentheses don't shift
    // the fields behind it. The state R is field 3, which makes 150 and 50 fields 14 and 15, utime
    // and stime, and 789 field 24, the resident pages. The two literals join into
    // 18446744073709551615, the largest 64-bit value.
    std::string line =
        "4242 (Web (Content) x) R 1 2 3 4 5 6 7 8 9 10 150 50 0 0 20 0 1 0 100 123456 789 18446744"
        "073709551615\n";
    auto s = parseProcessStat(line);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->command, "Web (Content) x");
    EXPECT_EQ(s->ticks, 200u);
    EXPECT_EQ(s->residentPages, 789);
    EXPECT_FALSE(parseProcessStat("4242 (sh) R 1 2"));
    // Both parentheses are present but in the wrong order, so finding them is not enough to cut
    // out a name.
    EXPECT_FALSE(parseProcessStat(") 4242 ("));
    EXPECT_FALSE(parseProcessStat(""));
}

TEST(ProcHostStatistics, ReadsProcessorsAndLoadFromAProcRoot) {
    ProcHostStatistics host(kTrees + "server-64/proc");
    auto load = host.processorLoad();
    ASSERT_TRUE(load);
    EXPECT_EQ(load->size(), 64u);
    EXPECT_DOUBLE_EQ(*host.loadAverage(), 12.47);
    // A root that doesn't exist is no error at construction; it shows as nullopt from the calls.
    ProcHostStatistics missing(kTrees + "nowhere/proc");
    EXPECT_FALSE(missing.processorLoad());
    EXPECT_FALSE(missing.loadAverage());
}

TEST(SysfsKernelValues, TakesTheHighestCpufreqMaximumAndFallsBackToCpuinfo) {
    SysfsKernelValues server(kTrees + "server-64/proc", kTrees + "server-64/sys");
    // cpufreq counts in kHz and the answer is in Hz, so this is a maximum of 3700000 kHz.
    EXPECT_EQ(server.cpuFrequencyMax(), 3700000000u);
    EXPECT_EQ(server.bootTime(), 1717403123);
    EXPECT_FALSE(server.cpuCurrentFrequency());
    // A virtual machine without cpufreq: the highest "cpu MHz".
    SysfsKernelValues vm(kTrees + "vm-16/proc", kTrees + "vm-16/sys");
    // 2599.998 MHz times 1000000: the fraction has to survive the conversion.
    EXPECT_EQ(vm.cpuFrequencyMax(), 2599998000u);
    EXPECT_EQ(vm.bootTime(), 1797610438);
}

// A /proc and /sys tree made for one test in a home of its own.
struct Tree {
    // This has to stay the first member: files, proc and sys are initialised from it, in the order
    // of declaration.
    vardle::testing::TempHome home;
    PosixFiles files{home.path()};
    std::string proc = home / "proc";
    std::string sys = home / "sys";
    Tree() {
        files.createDirectory(proc);
        files.createDirectory(sys);
        std::string path = sys;
        for (const char* level : {"devices", "system", "cpu"}) {
            path += std::string("/") + level;
            files.createDirectory(path);
        }
    }
    // ASSERT_TRUE returns from this helper alone; after a failed write the calling test goes on
    // with the failure recorded.
    void write(const std::string& path, const std::string& text) {
        ASSERT_TRUE(files.write(path, text, false)) << path;
    }
    // The text is written as given, line feed included, so a test can pass garbage as a maximum.
    void maximum(int cpu, const std::string& khz) {
        std::string dir = sys + "/devices/system/cpu/cpu" + std::to_string(cpu);
        files.createDirectory(dir);
        files.createDirectory(dir + "/cpufreq");
        write(dir + "/cpufreq/cpuinfo_max_freq", khz);
    }
};

TEST(SysfsKernelValues, ReadsEachProcessorsMaximumForItselfAndPassesOverImplausibleOnes) {
    // An implausible figure is passed over whether it stands before or after a sound one. 20000000
    // kHz is the upper bound itself and counts; 999 kHz is one below the lower bound, and neither
    // it nor the garbage keeps cpu2's 2400000 kHz from giving 2400000000 Hz.
    struct Case {
        std::vector<std::string> khz;  // cpu0, cpu1, ...
        std::optional<uint64_t> hz;
    } cases[] = {
        {{"1099511627775\n", "3200000\n"}, 3200000000u},  // just under 2^40 kHz
        {{"3200000\n", "99999999999\n"}, 3200000000u},
        {{"20000000\n"}, 20000000000u},
        {{"999\n", "garbage\n", "2400000\n"}, 2400000000u},
        // None is plausible: the highest plausible "cpu MHz" of /proc/cpuinfo.
        {{"1099511627775\n", "0\n"}, 1800000000u},
    };
    for (auto& c : cases) {
        // A new tree for each row, as cpuN directories left by a longer row would add processors
        // to a shorter one.
        Tree t;
        for (size_t i = 0; i < c.khz.size(); ++i) t.maximum(static_cast<int>(i), c.khz[i]);
        // The fallback is there in every row, so a wrong preference for it would show as
        // 1800000000.
        t.write(t.proc + "/cpuinfo", "cpu MHz\t: 1e308\ncpu MHz\t: 1800.000\n");
        SysfsKernelValues kernel(t.proc, t.sys);
        EXPECT_EQ(kernel.cpuFrequencyMax(), c.hz) << c.khz[0];
    }
    Tree none;
    none.maximum(0, "1099511627775\n");
    none.write(none.proc + "/cpuinfo", "cpu MHz\t: 1e308\n");
    EXPECT_FALSE(SysfsKernelValues(none.proc, none.sys).cpuFrequencyMax());
}

TEST(SysfsKernelValues, ReadsTheBootTimeOfAStatWithoutProcessorLines) {
    Tree t;
    t.write(t.proc + "/stat", "intr 670351 0 0\nctxt 627272\nbtime 1797610438\n");
    EXPECT_EQ(SysfsKernelValues(t.proc, t.sys).bootTime(), 1797610438);
    // The same stat file gives a boot time but no load: one answer must not depend on the other.
    EXPECT_FALSE(ProcHostStatistics(t.proc).processorLoad());
    t.write(t.proc + "/stat", "cpu0 1 2 3 4\nbtime -9223372036854775808\n");
    EXPECT_FALSE(SysfsKernelValues(t.proc, t.sys).bootTime());
}

// Every reader of the trees, on a tree whose files are all FIFOs without a writer: each
// answers at once that it can't read, and none waits.
TEST(LinuxSources, NeverWaitOnAFifoInTheTrees) {
    Tree t;
    // Opening a FIFO for reading without O_NONBLOCK waits for a writer, so a reader that opens its
    // files plainly would hang here.
    std::vector<std::string> fifos;
    for (const char* name : {"stat", "loadavg", "meminfo", "cpuinfo"})
        fifos.push_back(t.proc + "/" + name);
    std::string cpu0 = t.sys + "/devices/system/cpu/cpu0";
    t.files.createDirectory(cpu0);
    t.files.createDirectory(cpu0 + "/cpufreq");
    fifos.push_back(cpu0 + "/cpufreq/cpuinfo_max_freq");
    for (auto& f : fifos) ASSERT_EQ(mkfifo(f.c_str(), 0600), 0) << f;

    // On a thread of its own, so that this one can put a time limit on it. The lambda uses t by
    // reference, so t has to outlive the thread.
    auto reading = std::async(std::launch::async, [&] {
        ProcHostStatistics host(t.proc);
        SysfsKernelValues kernel(t.proc, t.sys);
        return !host.processorLoad() && !host.loadAverage() && !host.vmStatistics() &&
               !kernel.bootTime() && !kernel.cpuFrequencyMax();
    });
    // Leaving the test at this point would hang too, because the destructor of a future from
    // std::async waits for its thread. The loop goes on until the reading ends, as a reader freed
    // from one FIFO may block on the next.
    if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "a reader waits on a FIFO";
        // Writers that close at once give the waiting reads their end, so the test ends.
        while (reading.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
            for (auto& f : fifos) {
                // With O_NONBLOCK this open fails at once when nobody is reading the FIFO, so a
                // negative w is normal here.
                int w = ::open(f.c_str(), O_WRONLY | O_NONBLOCK);
                if (w >= 0) ::close(w);
            }
    }
    EXPECT_TRUE(reading.get());
}

}  // namespace
}  // namespace vardle::linux_source
