/*
 * Runs the memory sampler and its panel against a machine described in JSON. A test patches the
 * description, has the sampler or memoryPanel read it, and compares megabytes or finished texts.
 * Patching alone changes nothing the sampler holds: page counters move with updateMemory, which
 * memoryPanel calls, and the swap figure of the process moves only when the panel is asked to
 * measure it.
 */
#include <gtest/gtest.h>

#include "core/process_state.h"
#include "memory/memory_panel.h"
#include "memory/vard_memory.h"
#include "tests/support/test_machine.h"

namespace vardle {
namespace {

using namespace vardle::testing;
using Strings = std::vector<std::string>;

Strings texts(const ScriptValue::Array& a) {
    Strings out;
    for (auto& v : a) out.push_back(v.string());
    return out;
}

class MemoryTest : public ::testing::Test {
  protected:
    // The swap figure is the process's: each test starts from a process that measured none.
    MemoryTest() { resetProcessState(); }
    // Declaration order matters: the machine is built with the home folder's path, and the sampler
    // keeps references to sources of the machine, so each must exist before the next and outlive
    // it.
    TempHome home;
    DescribedMachine machine{json("{}"), home.path()};
    vardMemory memory{*machine.platform().hostStatistics, *machine.platform().swapFiles};

    // Amounts in megabytes become pages of 4 KiB.
    void setMegabytes(int64_t free, int64_t active, int64_t inactive, int64_t wired) {
        // One megabyte is 256 pages of 4 KiB, so 1500 MB becomes 384,000 pages and converts back
        // without a remainder.
        Json vm(Json::Object{{"free", free * 256},
                             {"active", active * 256},
                             {"inactive", inactive * 256},
                             {"wired", wired * 256}});
        machine.patch(Json(Json::Object{{"host", Json::Object{{"vm", vm}}}}));
    }
};

TEST_F(MemoryTest, ConvertsPagesToWholeMegabytes) {
    // 25,600 pages are exactly 100 MB, and 255 pages are 1,020 KiB, which truncates to 0. The
    // wired count is the largest 32-bit value: multiplying it by 4 needs 64 bits before the
    // division gives 16,777,215.
    machine.patch(json(R"({"host": {"vm": {"active": 25600, "free": 255, "inactive": 256,
                                           "wired": 4294967295}}})"));
    ASSERT_TRUE(memory.updateMemory());
    EXPECT_EQ(memory.getMemoryUsed(), 100);
    EXPECT_EQ(memory.getMemoryFree(), 0);
    EXPECT_EQ(memory.getMemoryInactive(), 1);
    EXPECT_EQ(memory.getMemoryWired(), 16777215);
}

TEST_F(MemoryTest, KeepsThePreviousReadingWhenTheQueryFails) {
    // The empty description has no page statistics, so the first reading fails and the counters
    // keep their initial 0.
    EXPECT_FALSE(memory.updateMemory());
    EXPECT_EQ(memory.getMemoryTotal(), 0);
    setMegabytes(1, 2, 3, 4);
    ASSERT_TRUE(memory.updateMemory());
    machine.patch(json(R"({"host": {"vm": null}})"));
    EXPECT_FALSE(memory.updateMemory());
    EXPECT_EQ(memory.getMemoryWired(), 4);
    EXPECT_EQ(memory.getMemoryTotal(), 10);
}

TEST_F(MemoryTest, SumsSwapFilesEachTruncatedOnItsOwn) {
    // 1,572,864 bytes are 1.5 MB, so three such files give 1 + 1 + 1 = 3, where truncating their
    // sum would give 4. Names that don't begin with "swapfile" and files without a readable size
    // add nothing.
    struct Case {
        const char* files;
        int32_t megabytes;
    } cases[] = {
        {R"({"swapfile0": 67108864, "swapfile1": 134217728, "sleepimage": 1073741824})", 192},
        {R"({"swapfile0": 1572864, "swapfile1": 1572864, "swapfile2": 1572864})", 3},
        {R"({"swapfile0": 67108864, "swapfile1": null, "sub/swapfile2": 67108864})", 64},
        // 2 GiB and more: read in 64 bits, not as a negative 32-bit size.
        {R"({"swapfile0": 2147483648, "swapfile1": 8589934592})", 10240},
        // A sum beyond the 32-bit range stays at its top.
        {R"({"swapfile0": 9223372036854775807, "swapfile1": 9223372036854775807})", 2147483647},
        {R"({})", 0},
    };
    for (auto& c : cases) {
        // A patch keeps what it doesn't mention, so the previous case's files are removed first.
        machine.patch(json(R"({"swap": null})"));
        machine.patch(Json(Json::Object{{"swap", Json::Object{{"files", json(c.files)}}}}));
        EXPECT_EQ(memory.getSwapSize(), c.megabytes) << c.files;
        EXPECT_EQ(memory.measureSwapSize(), c.megabytes) << c.files;
    }
    // A folder that can't be listed is no measurement, though the panel shows it as 0.
    machine.patch(json(R"({"swap": null})"));
    EXPECT_EQ(memory.getSwapSize(), 0);
    EXPECT_EQ(memory.measureSwapSize(), std::nullopt);
}

TEST_F(MemoryTest, PanelFormatsAmountsBarsAndShare) {
    // The total is 3,500 MB. The used bar is 1000 * 76 / 3500 = 21 pixels and the wired one 500 *
    // 76 / 3500 = 10, which puts the offsets at 21 + 2 and 21 + 10 + 2. Inactive and free together
    // are 2000 / 3500, or 57%.
    setMegabytes(1500, 1000, 500, 500);
    EXPECT_EQ(texts(memoryPanel(memory, false)),
              (Strings{"1.46G", "0.98G", "500M", "500M", "0M", "21px", "10px", "23px", "10px",
                       "33px", "57%"}));
}

TEST_F(MemoryTest, AmountsAreTheLastRefreshsMegabytesAsNumbers) {
    setMegabytes(1500, 1000, 500, 500);
    machine.patch(json(R"({"swap": {"files": {"swapfile0": 201326592}}})"));
    memoryPanel(memory, true);
    setMegabytes(1, 1, 1, 1);  // not read again until the next refresh
    EXPECT_EQ(memoryAmounts(memory),
              (ScriptValue::Array{ScriptValue(1500), ScriptValue(1000), ScriptValue(500),
                                  ScriptValue(500), ScriptValue(192)}));
}

TEST_F(MemoryTest, PanelShowsTheSwapSizeOfTheLastMeasurement) {
    setMegabytes(100, 100, 100, 100);
    machine.patch(json(R"({"swap": {"files": {"swapfile0": 201326592}}})"));
    memoryPanel(memory, true);
    machine.patch(json(R"({"swap": {"files": {"swapfile0": 1073741824}}})"));
    // Index 4 is the swap text. The file has grown to 1 GiB, but without measuring the panel
    // repeats the stored 192.
    EXPECT_EQ(memoryPanel(memory, false)[4], ScriptValue("192M"));
    // Another sampler of the process sees the same figure.
    vardMemory other{*machine.platform().hostStatistics, *machine.platform().swapFiles};
    EXPECT_EQ(memoryPanel(other, false)[4], ScriptValue("192M"));
    EXPECT_EQ(memoryPanel(other, true)[4], ScriptValue("1.00G"));
}

TEST_F(MemoryTest, PanelShowsEmptyBarsWhenNothingWasRead) {
    // The two offsets still show their fixed 2 pixels when the bars are empty.
    EXPECT_EQ(texts(memoryPanel(memory, false)),
              (Strings{"0M", "0M", "0M", "0M", "0M", "0px", "0px", "2px", "0px", "2px", "0%"}));
}

TEST(MemorySizeText, SwitchesToGigabytesAbove999) {
    // 1000 / 1024 rounds to 0.98, so the text drops below one at the switch. Negative amounts stay
    // in megabytes. The largest value rounds up to 2^31 as a float, hence exactly 2097152.00G.
    struct Case {
        int32_t mb;
        const char* text;
    } cases[] = {{0, "0M"},       {999, "999M"}, {1000, "0.98G"},
                 {2048, "2.00G"}, {-5, "-5M"},   {2147483647, "2097152.00G"}};
    for (auto& c : cases) EXPECT_EQ(memorySizeText(c.mb), c.text) << c.mb;
}

}  // namespace
}  // namespace vardle
