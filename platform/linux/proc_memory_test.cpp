/*
 * Runs the memory parsers over fixture files and malformed text, then a swap listing whose file is
 * replaced between queries. Expected figures keep the files' kB numbers with the conversion
 * written beside them: divided by 4 for 4 KiB pages, multiplied by 1024 for bytes. The last test
 * writes its own swaps file in a temporary folder and asks for a size only after a listing,
 * because sizes are answered from the listing made last.
 */
#include "platform/linux/proc_memory.h"

#include <gtest/gtest.h>

#include "platform/linux/proc_swap_files.h"
#include "platform/posix_files.h"
#include "tests/support/test_machine.h"

namespace vardle::linux_source {
namespace {

std::string fixture(const std::string& rel) {
    // An unreadable fixture is reported with its path, then stands in as empty text, so the
    // calling test goes on and its own checks run.
    auto text =
        PosixFiles::readLimited(std::string(VARDLE_SOURCE_DIR) + "/testdata/linux/" + rel, 1 << 20);
    EXPECT_TRUE(text) << rel;
    return text.value_or("");
}

TEST(Meminfo, GivesPageCountsWithTheRestAsWired) {
    auto s = parseMeminfo(fixture("desktop16/proc/meminfo"));
    ASSERT_TRUE(s);
    // MemFree 24357076 kB, Active 5476 kB, Inactive 142676 kB, MemTotal 24680448 kB.
    EXPECT_EQ(s->freeCount, 24357076u / 4);
    EXPECT_EQ(s->activeCount, 5476u / 4);
    EXPECT_EQ(s->inactiveCount, 142676u / 4);
    EXPECT_EQ(s->wireCount, (24680448u - 24357076u - 5476u - 142676u) / 4);
}

TEST(Meminfo, RefusesTruncatedOrGarbledText) {
    for (const char* text : {"", "MemTotal: 100 kB\n",
                             "MemTotal: x kB\nMemFree: 1\nActive: 1\n"
                             "Inactive: 1\n",
                             "\xff\xfe\n::::\n", "MemTotal:\nMemFree:\nActive:\nInactive:\n"})
        EXPECT_FALSE(parseMeminfo(text)) << text;
}

TEST(Meminfo, NeverWrapsWhenTheListsExceedTheTotal) {
    auto s = parseMeminfo(
        "MemTotal: 100 kB\nMemFree: 18446744073709551615 kB\nActive: 5 kB\n"
        "Inactive: 5 kB\n");
    ASSERT_TRUE(s);
    // Plain 64-bit subtraction, 100 - (2^64 - 1) - 5 - 5, would wrap to 91 kB, or 22 pages; the
    // remainder has to stop at zero.
    EXPECT_EQ(s->wireCount, 0u);
    EXPECT_EQ(s->freeCount, 4294967295u);
}

TEST(Meminfo, GivesTheKernelsFiguresInBytes) {
    MemoryBytes b = parseMemoryBytes(fixture("desktop16/proc/meminfo"));
    EXPECT_EQ(b.total, 24680448ull * 1024);
    EXPECT_EQ(b.free, 24357076ull * 1024);
    EXPECT_EQ(b.available, 24282532ull * 1024);
    // Zero is a figure here: an empty optional would not equal 0u.
    EXPECT_EQ(b.swapTotal, 0u);
    EXPECT_EQ(b.swapFree, 0u);
    // A missing or garbled line, or one past 64 bits in bytes, is no figure; the rest stand.
    b = parseMemoryBytes("MemTotal: 100 kB\nMemFree: x kB\nSwapTotal: 18446744073709551615 kB\n");
    EXPECT_EQ(b.total, 102400u);
    EXPECT_FALSE(b.free);
    EXPECT_FALSE(b.available);
    EXPECT_FALSE(b.swapTotal);
}

TEST(Swaps, ReadsSizesInBytesFromKibibytes) {
    auto areas = parseSwaps(fixture("laptop/proc/swaps"));
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(areas[0].name, "/dev/nvme0n1p3");
    // The product, 17179865088, doesn't fit 32 bits, hence the int64_t operand.
    EXPECT_EQ(areas[0].bytes, int64_t{16777212} * 1024);
    EXPECT_EQ(areas[1].name, "/swap\\040file");
    EXPECT_EQ(areas[1].bytes, int64_t{2097148} * 1024);
    EXPECT_TRUE(parseSwaps(fixture("desktop16/proc/swaps")).empty());
    // Neither area counts: the first has no size field, the second's is not unsigned.
    EXPECT_TRUE(parseSwaps("Filename Type Size\n/dev/x partition\n/dev/y partition -1\n").empty());
}

// The kept-open file of a tree follows its path when it is renamed over: each listing is
// of the file the path holds then.
TEST(Swaps, AListingReadsTheFileRenamedOverSinceTheLast) {
    vardle::testing::TempHome proc;
    PosixFiles files("");
    std::string heading = "Filename Type Size Used Priority\n";
    std::string area = "/swapfile file 1024 0 -2\n";
    ProcSwapFiles swaps(proc.path());
    // Growing and then shrinking shows up both entries missed and entries left over from an
    // earlier listing.
    for (size_t areas : {1, 3, 2}) {
        std::string text = heading;
        for (size_t i = 0; i < areas; ++i) text += area;
        ASSERT_TRUE(files.write(proc / "swaps", text, true));
        auto names = swaps.list();
        ASSERT_TRUE(names);
        EXPECT_EQ(names->size(), areas);
        EXPECT_EQ(swaps.sizeOf("swapfile0"), 1024 * 1024);
    }
}

}  // namespace
}  // namespace vardle::linux_source
