/*
 * Checks the text parsers for interface lines and flags on literals, then the whole source on a
 * temporary tree, and last on the running machine against a routing-socket dump. The tree tests
 * keep one source alive while the files change beneath it, so they exercise its kept-open files
 * and its decision when to list the interfaces again. Their steps depend on order: each
 * linkRecords() call builds on the names and files the previous one left.
 */
#include "platform/linux/proc_net_links.h"

#include <gtest/gtest.h>
#include <net/if.h>

#include <algorithm>
#include <map>

#include "platform/posix_files.h"
#include "tests/support/test_machine.h"

namespace vardle::linux_source {
namespace {

// The parser skips two headings by their line feeds alone, so the text must have exactly two
// lines.
const char* kHeading =
    "Inter-|   Receive                                                |  Transmit\n"
    " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs "
    "drop fifo colls carrier compressed\n";

// Gives sixteen counters, eight a direction: in is the first and out the ninth, the two the parser
// keeps. The packet counts 11 and 12 beside them differ from the zeros, so a reading shifted by
// one field shows.
std::string devLine(const std::string& name, uint64_t in, uint64_t out) {
    return "  " + name + ": " + std::to_string(in) + " 11 0 0 0 0 0 0 " + std::to_string(out) +
           " 12 0 0 0 0 0 0\n";
}

TEST(NetDev, ReadsNamesAndSixtyFourBitCounters) {
    // Cut to 32 bits, eth0's counters would read 0 and 7.
    std::string text = std::string(kHeading) + devLine("lo", 100, 100) +
                       devLine("eth0", uint64_t{5} << 40, 4294967296 + 7) +
                       "wlp2s0:1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n";  // no blank at all
    // The names view text, which therefore has to outlive this list.
    std::vector<DevLine> lines;
    ASSERT_TRUE(parseNetDev(text, lines));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].name, "lo");
    EXPECT_EQ(lines[1].bytesIn, uint64_t{5} << 40);
    EXPECT_EQ(lines[1].bytesOut, 4294967296u + 7);
    EXPECT_EQ(lines[2].name, "wlp2s0");
    EXPECT_EQ(lines[2].bytesIn, 1u);
    EXPECT_EQ(lines[2].bytesOut, 9u);
}

TEST(NetDev, StopsAtTheFirstLineThatIsNoInterfaces) {
    std::string good = std::string(kHeading) + devLine("eth0", 1, 2);
    std::string full = devLine("eth1", 3, 4);
    // whole is the expected return value and lines the number kept. Where a good eth1 line follows
    // the bad one, the count stays 1, since parsing stops there instead of skipping ahead. Empty
    // text and bare headings are whole: there is nothing after them to be broken.
    struct Case {
        const char* what;
        std::string text;
        bool whole;
        size_t lines;
    } cases[] = {
        {"empty", "", true, 0},
        {"headings only", kHeading, true, 0},
        {"a heading cut short", "Inter-|   Rec", false, 0},
        {"the last line cut short", good + full.substr(0, full.size() / 2), false, 1},
        {"no colon", good + "eth1 1 2 3\n" + full, false, 1},
        {"a slash in the name", good + "  ../x: " + full.substr(full.find(':') + 2), false, 1},
        {"a name too long", good + devLine(std::string(IFNAMSIZ, 'a'), 1, 1), false, 1},
        {"too few counters", good + "  eth1: 1 2 3 4 5 6 7 8 9\n", false, 1},
        {"a counter past 64 bits",
         good + devLine("eth1", 1, 1).replace(9, 1, "99999999999999999999"), false, 1},
        {"letters for a counter", good + "  eth1: 1 2 x 4 5 6 7 8 9 10 11 12 13 14 15 16\n", false,
         1},
        {"garbage", std::string(kHeading) + std::string("\0\xff\x01:\n", 5), false, 0},
    };
    for (auto& c : cases) {
        // A new list for each case, because the parser appends without emptying it.
        std::vector<DevLine> lines;
        EXPECT_EQ(parseNetDev(c.text, lines), c.whole) << c.what;
        EXPECT_EQ(lines.size(), c.lines) << c.what;
    }
}

TEST(NetDev, UpFlagFromTheFlagsFile) {
    // Up is the lowest bit: 0x1003 and 0x9 have it, 0x1002 doesn't. One closing line feed is
    // accepted, a second is not, and a number wider than 64 bits is refused, not truncated.
    struct Case {
        const char* text;
        std::optional<bool> up;
    } cases[] = {{"0x1003\n", true}, {"0x1002\n", false}, {"0x9", true},
                 {"0x\n", {}},       {"1003\n", {}},      {"0x10z3\n", {}},
                 {"", {}},           {"0x1003\n\n", {}},  {"0xffffffffffffffffff\n", {}}};
    for (auto& c : cases) EXPECT_EQ(upFromFlags(c.text), c.up) << c.text;
}

// A tree of /proc/net/dev and /sys/class/net as the kernel lays them out.
class Tree {
  public:
    // Also used to change an existing link. The flags are written in place, not renamed over, so a
    // source holding the file open reads the new text through the same descriptor.
    void link(const std::string& name, int index, const std::string& flags) {
        PosixFiles files("");
        std::string folder = home_ / ("class/net/" + name);
        files.createDirectory(home_ / "class");
        files.createDirectory(home_ / "class/net");
        files.createDirectory(folder);
        files.write(folder + "/ifindex", std::to_string(index) + "\n", true);
        files.write(folder + "/flags", flags + "\n", false);
    }
    void dev(const std::string& lines) {
        PosixFiles("").write(home_ / "dev", std::string(kHeading) + lines, false);
    }
    // With watch false the source opens no notification socket and never falls back to the
    // kernel's dump, so results come from the tree alone. ProcNetLinks can't be copied; returning
    // it works because the object is built directly in the caller's variable.
    ProcNetLinks source() { return ProcNetLinks(home_ / "dev", home_ / "class/net", false); }
    std::string path(const std::string& rel) const { return home_ / rel; }

  private:
    vardle::testing::TempHome home_;
};

std::vector<std::string> names(const std::vector<LinkRecord>& records) {
    std::vector<std::string> out;
    for (auto& r : records) out.push_back(r.name);
    return out;
}

TEST(ProcNetLinksOnATree, ListsByIndexWithUpFlagsAndSeesLinksComeAndGo) {
    Tree t;
    t.link("lo", 1, "0x9");
    t.link("eth0", 3, "0x1003");
    t.link("wlan0", 2, "0x1002");
    t.dev(devLine("lo", 5, 5) + devLine("eth0", 7, 8) + devLine("wlan0", 1, 2));
    auto source = t.source();
    auto records = source.linkRecords();
    ASSERT_TRUE(records);
    // The dev file has eth0 before wlan0, but their indexes are 3 and 2, so wlan0 comes first.
    EXPECT_EQ(names(*records), (std::vector<std::string>{"lo", "wlan0", "eth0"}));
    EXPECT_TRUE((*records)[0].up);
    EXPECT_FALSE((*records)[1].up);
    EXPECT_TRUE((*records)[2].up);
    // Counters must follow their name through the sorting: position 2 has eth0's 7 and 8, not the
    // 1 and 2 of the file's third line.
    EXPECT_EQ((*records)[2].bytesIn, 7u);
    EXPECT_EQ((*records)[2].bytesOut, 8u);
    for (auto& r : *records) {
        EXPECT_EQ(r.kind, LinkRecord::Kind::Link);
        EXPECT_TRUE(r.linkLevel);
    }

    // Kept-open files are read again: the counters and a flag as they are now.
    t.link("wlan0", 2, "0x1003");
    t.dev(devLine("lo", 5, 5) + devLine("eth0", 70, 80) + devLine("wlan0", 1, 2));
    records = source.linkRecords();
    ASSERT_TRUE(records);
    EXPECT_TRUE((*records)[1].up);
    EXPECT_EQ((*records)[2].bytesIn, 70u);
    // And renamed over, as a tool that rewrites the tree does: opened again.
    PosixFiles("").write(t.path("class/net/wlan0/flags"), "0x1002\n", true);
    PosixFiles("").write(t.path("dev"),
                         std::string(kHeading) + devLine("lo", 5, 5) + devLine("eth0", 71, 81) +
                             devLine("wlan0", 1, 2),
                         true);
    records = source.linkRecords();
    ASSERT_TRUE(records);
    EXPECT_FALSE((*records)[1].up);
    EXPECT_EQ((*records)[2].bytesIn, 71u);

    // A link plugged in and one taken away: the file's names differ, so they are listed again.
    PosixFiles("").removeTree(t.path("class/net/wlan0"));
    // There are three links before and after, so the count alone wouldn't reveal the change;
    // comparing names does.
    t.link("usb0", 4, "0x1003");
    t.dev(devLine("lo", 5, 5) + devLine("eth0", 70, 80) + devLine("usb0", 9, 9));
    records = source.linkRecords();
    ASSERT_TRUE(records);
    EXPECT_EQ(names(*records), (std::vector<std::string>{"lo", "eth0", "usb0"}));
    EXPECT_TRUE((*records)[2].up);
}

TEST(ProcNetLinksOnATree, ABrokenFileEndsInAnUnexpectedRecordAndAMissingOneFails) {
    Tree t;
    t.link("eth0", 2, "0x1003");
    // The last line has no colon, so parsing stops there and eth0 before it is kept.
    t.dev(devLine("eth0", 1, 2) + "garbage\n");
    auto source = t.source();
    auto records = source.linkRecords();
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ((*records)[0].name, "eth0");
    EXPECT_EQ((*records)[1].kind, LinkRecord::Kind::Unexpected);

    // A link whose flags can't be read (it went between the two files' readings) is down.
    t.dev(devLine("eth0", 1, 2) + devLine("gone0", 1, 1));
    records = source.linkRecords();
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 2u);
    EXPECT_FALSE((*records)[1].up);

    // On a tree a missing dev file must give nullopt, not the real machine's interfaces.
    PosixFiles("").removeTree(t.path("dev"));
    EXPECT_FALSE(source.linkRecords());
}

TEST(ProcNetLinksOnThisMachine, AgreesWithTheRoutingSocketsDump) {
    ProcNetLinks files;
    NetlinkInterfaces dump;
    // The files are read between two dumps. Byte counters normally only grow, so each figure read
    // must lie between the two dumped ones, whatever traffic passes meanwhile.
    auto before = dump.linkRecords();
    auto records = files.linkRecords();
    auto after = dump.linkRecords();
    ASSERT_TRUE(before && records && after);
    // The pointers refer into the two dumps' vectors, which must stay unchanged while the maps are
    // used.
    std::map<std::string, const LinkRecord*> first, last;
    for (auto& r : *before) first[r.name] = &r;
    for (auto& r : *after) last[r.name] = &r;
    bool sawLoopback = false;
    for (auto& r : *records) {
        ASSERT_EQ(r.kind, LinkRecord::Kind::Link);
        if (r.name == files.loopbackName()) sawLoopback = true;
        // This check also keeps the lookups below from inserting a null pointer for an unknown
        // name and following it.
        if (!first.count(r.name) || !last.count(r.name)) continue;  // came or went meanwhile
        EXPECT_GE(r.bytesIn, first[r.name]->bytesIn) << r.name;
        EXPECT_LE(r.bytesIn, last[r.name]->bytesIn) << r.name;
        EXPECT_GE(r.bytesOut, first[r.name]->bytesOut) << r.name;
        EXPECT_LE(r.bytesOut, last[r.name]->bytesOut) << r.name;
        // The flag is compared only if both dumps agree, as otherwise it changed during the test
        // and either value could be right.
        if (first[r.name]->up == last[r.name]->up) {
            EXPECT_EQ(r.up, last[r.name]->up) << r.name;
        }
    }
    // Without this, an empty list would pass the loop unchecked.
    EXPECT_TRUE(sawLoopback);
    // Names in the dump's order, which is the interface index's.
    std::vector<std::string> dumped;
    for (auto& r : *after) dumped.push_back(r.name);
    // Equal counts stand for an unchanged set of interfaces; if one came or went, the order isn't
    // compared.
    if (before->size() == after->size()) {
        EXPECT_EQ(names(*records), dumped);
    }
}

}  // namespace
}  // namespace vardle::linux_source
