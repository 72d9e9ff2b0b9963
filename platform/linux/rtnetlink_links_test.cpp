/*
 * Tests the link dump parser on datagrams built by hand and the socket reader on the running
 * machine. Dump lays out netlink messages under sequence 7 by default, the number the tests pass
 * to parseLinkDatagram, and the records then go through inIndexOrder where order matters. The last
 * two tests use the real kernel: they need a routing socket, a readable /proc/net/dev and a
 * loopback interface with its usual address.
 */
#include "platform/linux/rtnetlink_links.h"

#include <gtest/gtest.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace vardle::linux_source {
namespace {

// Builds the datagrams of a link dump the way the kernel lays them out.
class Dump {
  public:
    // Builds the body as an ifinfomsg followed by attributes, then wraps it with message(). An
    // empty name leaves the name attribute out. With stats64 false only the 32-bit counters are
    // written, so in and out are cut to their low 32 bits.
    Dump& link(int32_t index, const std::string& name, uint32_t flags, uint64_t in, uint64_t out,
               bool stats64 = true) {
        std::string body(sizeof(ifinfomsg), '\0');
        ifinfomsg info{};
        info.ifi_index = index;
        info.ifi_flags = flags;
        std::memcpy(body.data(), &info, sizeof info);
        // The terminating NUL is part of the value, as the kernel sends it: "eth0" has a value of
        // 5 bytes and an rta_len of 9, padded to 12.
        if (!name.empty()) attribute(body, IFLA_IFNAME, name + std::string(1, '\0'));
        if (stats64) {
            rtnl_link_stats64 s{};
            s.rx_bytes = in;
            s.tx_bytes = out;
            attribute(body, IFLA_STATS64, std::string(reinterpret_cast<char*>(&s), sizeof s));
        } else {
            rtnl_link_stats s{};
            s.rx_bytes = static_cast<uint32_t>(in);
            s.tx_bytes = static_cast<uint32_t>(out);
            attribute(body, IFLA_STATS, std::string(reinterpret_cast<char*>(&s), sizeof s));
        }
        return message(RTM_NEWLINK, body);
    }
    // A test passes another seq to make a message the parser must skip, or flags to mark the dump
    // as interrupted.
    Dump& message(uint16_t type, const std::string& body, uint32_t seq = 7, uint16_t flags = 0) {
        nlmsghdr h{};
        // The length leaves out the padding added below, which the parser has to work out for
        // itself.
        h.nlmsg_len = static_cast<uint32_t>(sizeof h + body.size());
        h.nlmsg_type = type;
        h.nlmsg_flags = static_cast<uint16_t>(NLM_F_MULTI | flags);
        h.nlmsg_seq = seq;
        bytes_.append(reinterpret_cast<char*>(&h), sizeof h);
        bytes_ += body;
        // Padding the whole text is enough because each message starts on a multiple of four.
        bytes_.resize((bytes_.size() + 3) & ~size_t{3}, '\0');
        return *this;
    }
    Dump& done() { return message(NLMSG_DONE, std::string(4, '\0')); }
    // Returned by reference so that a test can damage the finished bytes in place.
    std::string& bytes() { return bytes_; }

  private:
    // The padding is counted from the start of the body. That matches the parser's count because
    // the ifinfomsg in front is itself a multiple of four long.
    static void attribute(std::string& body, uint16_t type, const std::string& value) {
        rtattr a{};
        a.rta_len = static_cast<uint16_t>(sizeof a + value.size());
        a.rta_type = type;
        body.append(reinterpret_cast<char*>(&a), sizeof a);
        body += value;
        body.resize((body.size() + 3) & ~size_t{3}, '\0');
    }
    std::string bytes_;
};

// The counters of eth0 don't fit in 32 bits: cut to their low half, 5 << 40 would read as 0 and
// 4294967296 + 7 as 7. wlan0 has only the 32-bit attribute and so covers the fallback.
TEST(NetlinkLinks, ReadsNameUpFlagAndSixtyFourBitCounters) {
    Dump d;
    d.link(1, "lo", IFF_UP | IFF_LOOPBACK, 100, 100)
        .link(2, "eth0", IFF_UP, uint64_t{5} << 40, 4294967296 + 7)
        .link(3, "wlan0", 0, 1, 2, false)
        .done();
    std::vector<IndexedLink> links;
    EXPECT_EQ(parseLinkDatagram(d.bytes(), 7, links), DumpState::Done);
    auto records = inIndexOrder(links);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].name, "lo");
    EXPECT_TRUE(records[1].up);
    EXPECT_EQ(records[1].bytesIn, uint64_t{5} << 40);
    EXPECT_EQ(records[1].bytesOut, 4294967296u + 7);
    EXPECT_FALSE(records[2].up);
    EXPECT_EQ(records[2].bytesOut, 2u);  // from the 32-bit counters of an old kernel
    for (auto& r : records) EXPECT_EQ(r.kind, LinkRecord::Kind::Link);
}

// The first datagram has no closing message, so it must report More and leave its links in the
// list for the second. Indexes arrive as 5, 9, 2 and must come out as 2, 5, 9.
TEST(NetlinkLinks, KeepsIndexOrderAcrossDatagramsAndSkipsOtherSequences) {
    Dump first, second;
    first.link(5, "eth1", IFF_UP, 0, 0).link(9, "other", IFF_UP, 0, 0);
    // If its sequence number, 99, were ignored, this message would add a fourth record.
    first.message(RTM_NEWLINK, std::string(sizeof(ifinfomsg), '\0'), 99);  // not ours
    second.link(2, "eth0", IFF_UP, 0, 0).done();
    std::vector<IndexedLink> links;
    EXPECT_EQ(parseLinkDatagram(first.bytes(), 7, links), DumpState::More);
    EXPECT_EQ(parseLinkDatagram(second.bytes(), 7, links), DumpState::Done);
    auto records = inIndexOrder(links);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].name, "eth0");
    EXPECT_EQ(records[1].name, "eth1");
    EXPECT_EQ(records[2].name, "other");
}

// Each case is one datagram with the state and number of records it must give. Where the dump
// breaks off, the good links before the damage are kept and one Unexpected record follows them.
TEST(NetlinkLinks, BrokenOrForeignMessagesEndTheDumpAsUnexpected) {
    struct Case {
        const char* what;
        std::string bytes;
        DumpState state;
        size_t links;  // of which the last is Unexpected when the dump broke off
        bool brokeOff;
    };
    std::vector<Case> cases;
    {
        Dump d;
        d.link(2, "eth0", IFF_UP, 1, 1);
        // Ten bytes are fewer than the 16 of a message header.
        std::string b = d.bytes() + std::string(10, '\x01');  // a header cut short
        cases.push_back({"truncated header", b, DumpState::Done, 2, true});
    }
    {
        Dump d;
        d.link(2, "eth0", IFF_UP, 1, 1).link(3, "eth1", IFF_UP, 1, 1);
        // The second header is whole, but its length now claims 8 bytes more than are left.
        std::string b = d.bytes().substr(0, d.bytes().size() - 8);  // the last message cut
        cases.push_back({"truncated message", b, DumpState::Done, 2, true});
    }
    {
        Dump d;
        // The closing message is never reached: the parser stops at the address message.
        d.link(2, "eth0", IFF_UP, 1, 1).message(RTM_NEWADDR, std::string(8, '\0')).done();
        cases.push_back({"foreign type", d.bytes(), DumpState::Done, 2, true});
    }
    {
        Dump d;
        d.message(RTM_NEWLINK, std::string(4, '\0'));  // shorter than its header
        cases.push_back({"short link", d.bytes(), DumpState::Done, 1, true});
    }
    {
        Dump d;
        // A refusal adds no record at all, unlike the broken messages above.
        d.message(NLMSG_ERROR, std::string(20, '\0'));
        cases.push_back({"error", d.bytes(), DumpState::Failed, 0, false});
    }
    {
        Dump d;
        d.link(2, "eth0", IFF_UP, 1, 1);
        // The flag is tested before the payload is read, so only eth0 is in the list and no
        // Unexpected record follows it.
        d.message(RTM_NEWLINK, std::string(sizeof(ifinfomsg), '\0'), 7, NLM_F_DUMP_INTR);
        cases.push_back({"interrupted", d.bytes(), DumpState::Failed, 1, false});
    }
    {
        // An attribute claiming more than its message holds: the name before it stands.
        Dump d;
        d.link(2, "eth0", IFF_UP, 1, 1);
        std::string& b = d.bytes();
        rtattr bad{};
        // Claims 2000 bytes where only the 4 of the attribute's own header remain.
        bad.rta_len = 2000;
        bad.rta_type = IFLA_MTU;
        std::string extra(reinterpret_cast<char*>(&bad), sizeof bad);
        // nlmsg_len is the first field of the message header. It is raised by the 4 added bytes so
        // that the bad attribute lies inside the message; otherwise the parser would take it for
        // the start of a truncated next header.
        uint32_t len = 0;
        std::memcpy(&len, b.data(), 4);
        len += static_cast<uint32_t>(extra.size());
        std::memcpy(b.data(), &len, 4);
        b += extra;
        // The message itself is accepted and no closing message follows, hence More.
        cases.push_back({"garbled attribute", b, DumpState::More, 1, false});
    }
    for (auto& c : cases) {
        std::vector<IndexedLink> links;
        EXPECT_EQ(parseLinkDatagram(c.bytes, 7, links), c.state) << c.what;
        ASSERT_EQ(links.size(), c.links) << c.what;
        // The error case leaves the list empty, and back() must not be called on an empty vector.
        if (c.links > 0) {
            EXPECT_EQ(links.back().record.kind == LinkRecord::Kind::Unexpected, c.brokeOff)
                << c.what;
        }
    }
}

// The Unexpected record keeps index 0, which would put it first if it took part in the sort.
TEST(NetlinkLinks, UnexpectedRecordStaysLastWhenSorting) {
    std::vector<IndexedLink> links(3);
    links[0].index = 4;
    links[1].index = 2;
    links[2].record.kind = LinkRecord::Kind::Unexpected;
    links[0].record.name = "four";
    links[1].record.name = "two";
    auto records = inIndexOrder(links);
    EXPECT_EQ(records[0].name, "two");
    EXPECT_EQ(records[2].kind, LinkRecord::Kind::Unexpected);
}

// Received and sent bytes per interface from /proc/net/dev.
std::map<std::string, std::pair<uint64_t, uint64_t>> procNetDev() {
    std::map<std::string, std::pair<uint64_t, uint64_t>> out;
    std::ifstream f("/proc/net/dev");
    std::string line;
    while (std::getline(f, line)) {
        auto colon = line.find(':');
        // The two heading lines have no colon and are passed over here.
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        // Names are padded on the left with spaces to line up the columns.
        name.erase(0, name.find_first_not_of(' '));
        std::istringstream fields(line.substr(colon + 1));
        // Eight receive columns come first, beginning with bytes, so the ninth value, v[8], is the
        // bytes sent.
        uint64_t v[9] = {};
        for (auto& x : v) fields >> x;
        out[name] = {v[0], v[8]};
    }
    return out;
}

// The dump is taken between two readings of /proc/net/dev. The counters only grow while an
// interface stays, so each dumped value must lie between the two readings; traffic during the test
// does no harm.
TEST(NetlinkInterfacesOnThisMachine, CountersAgreeWithProcNetDev) {
    NetlinkInterfaces source;
    auto before = procNetDev();
    auto records = source.linkRecords();
    auto after = procNetDev();
    ASSERT_TRUE(records.has_value());
    bool sawLoopback = false;
    for (auto& r : *records) {
        ASSERT_EQ(r.kind, LinkRecord::Kind::Link);
        ASSERT_TRUE(r.linkLevel);
        if (r.name == source.loopbackName()) sawLoopback = true;
        if (!before.count(r.name) || !after.count(r.name)) continue;  // came or went meanwhile
        EXPECT_GE(r.bytesIn, before[r.name].first) << r.name;
        EXPECT_LE(r.bytesIn, after[r.name].first) << r.name;
        EXPECT_GE(r.bytesOut, before[r.name].second) << r.name;
        EXPECT_LE(r.bytesOut, after[r.name].second) << r.name;
    }
    EXPECT_TRUE(sawLoopback);
    // A second dump on the same socket works as the first.
    auto again = source.linkRecords();
    ASSERT_TRUE(again.has_value());
    // Holds only while no interface is added or removed between the two dumps.
    EXPECT_EQ(again->size(), records->size());
}

TEST(NetlinkInterfacesOnThisMachine, HostAddressesIncludeTheLoopback) {
    auto addresses = interfaceAddresses();
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), "127.0.0.1"), addresses.end());
}

}  // namespace
}  // namespace vardle::linux_source
