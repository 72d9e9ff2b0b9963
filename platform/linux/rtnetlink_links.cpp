/*
 * Asks the kernel for its interface table over a routing netlink socket and turns the answer into
 * link records, and lists the host's addresses separately through getifaddrs. linkRecords sends
 * one dump request under a fresh sequence number and hands each datagram to parseLinkDatagram,
 * which appends to one list until it reports Done or Failed. parseLink decodes the attributes of a
 * single message, and inIndexOrder sorts the gathered list and drops the indexes. The socket,
 * receive buffer and sequence counter are reused from call to call, so calls on one object must
 * not overlap.
 */
#include "platform/linux/rtnetlink_links.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace vardle::linux_source {

namespace {

// Copies the value out because the bytes may not be aligned for T. There is no bounds check: the
// caller must know that offset + sizeof(T) lies within bytes.
template <typename T>
T readAt(std::string_view bytes, size_t offset) {
    T v{};
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

// Netlink pads messages and attributes to four bytes, but their length fields leave the padding
// out: 9 becomes 12, 12 stays 12.
constexpr size_t align4(size_t n) {
    return (n + 3) & ~size_t{3};
}

LinkRecord unexpected() {
    LinkRecord r;
    r.kind = LinkRecord::Kind::Unexpected;
    r.linkLevel = false;
    return r;
}

// The link message's payload: its ifinfomsg header, then attributes.
bool parseLink(std::string_view payload, IndexedLink& out) {
    // False makes parseLinkDatagram end the dump with an Unexpected record.
    if (payload.size() < sizeof(ifinfomsg)) return false;
    auto info = readAt<ifinfomsg>(payload, 0);
    out.index = info.ifi_index;
    out.record.kind = LinkRecord::Kind::Link;
    out.record.up = (info.ifi_flags & IFF_UP) != 0;
    out.record.linkLevel = false;  // until the name is found
    // A message may carry both sets of counters, in either order. The 64-bit ones win: they
    // overwrite 32-bit values read earlier, and this flag keeps later 32-bit values from replacing
    // them.
    bool have64 = false;
    // The condition adds rather than subtracts because at may step past the end when the last
    // attribute lacks its padding. Inside the loop at is below payload.size(), so the subtraction
    // in the length check can't wrap.
    for (size_t at = align4(sizeof(ifinfomsg)); at + sizeof(rtattr) <= payload.size();) {
        auto attr = readAt<rtattr>(payload, at);
        size_t length = attr.rta_len;
        // A garbled attribute ends the reading of this message: what came before stands.
        if (length < sizeof(rtattr) || length > payload.size() - at) break;
        std::string_view value = payload.substr(at + sizeof(rtattr), length - sizeof(rtattr));
        switch (attr.rta_type) {
            case IFLA_IFNAME: {
                // Without a NUL, find gives npos and the whole value is taken as the name.
                std::string_view name = value.substr(0, value.find('\0'));
                if (!name.empty()) {
                    out.record.name = std::string(name.substr(0, IFNAMSIZ));
                    out.record.linkLevel = true;
                }
                break;
            }
            case IFLA_STATS64:
                // Asks only for the bytes up to tx_bytes, the last counter read here, so a
                // structure that is shorter at its tail is still accepted.
                if (value.size() >= offsetof(rtnl_link_stats64, tx_bytes) + sizeof(__u64)) {
                    out.record.bytesIn =
                        readAt<__u64>(value, offsetof(rtnl_link_stats64, rx_bytes));
                    out.record.bytesOut =
                        readAt<__u64>(value, offsetof(rtnl_link_stats64, tx_bytes));
                    have64 = true;
                }
                break;
            case IFLA_STATS:  // kernels before 2.6.35 have only the 32-bit counters
                if (!have64 &&
                    value.size() >= offsetof(rtnl_link_stats, tx_bytes) + sizeof(__u32)) {
                    out.record.bytesIn = readAt<__u32>(value, offsetof(rtnl_link_stats, rx_bytes));
                    out.record.bytesOut = readAt<__u32>(value, offsetof(rtnl_link_stats, tx_bytes));
                }
                break;
            default:
                break;
        }
        at += align4(length);
    }
    return true;
}

}  // namespace

// The caller passes the same list for each datagram of a dump. After Failed it may still hold
// records appended earlier, which the caller has to discard.
DumpState parseLinkDatagram(std::string_view datagram, uint32_t sequence,
                            std::vector<IndexedLink>& links) {
    size_t at = 0;
    while (at < datagram.size()) {
        if (datagram.size() - at < sizeof(nlmsghdr)) {
            links.push_back({0, unexpected()});
            return DumpState::Done;
        }
        auto header = readAt<nlmsghdr>(datagram, at);
        size_t length = header.nlmsg_len;
        // The lower bound also keeps the loop moving: a length of zero would otherwise read the
        // same header forever.
        if (length < sizeof(nlmsghdr) || length > datagram.size() - at) {
            links.push_back({0, unexpected()});
            return DumpState::Done;
        }
        std::string_view payload =
            datagram.substr(at + sizeof(nlmsghdr), length - sizeof(nlmsghdr));
        // Steps on before any continue below, so a skipped message is still passed. The last
        // message may lack its padding: with 45 bytes left and a length of 45, align4 gives 48 and
        // the minimum keeps at on the end.
        at += std::min(align4(length), datagram.size() - at);
        if (header.nlmsg_seq != sequence) continue;  // not an answer to this dump
        // The flag says the interface table changed during the dump, so the list may be
        // inconsistent. It is tested before the type so that it counts on a closing message too.
        if (header.nlmsg_flags & NLM_F_DUMP_INTR) return DumpState::Failed;
        switch (header.nlmsg_type) {
            case NLMSG_NOOP:
                continue;
            case NLMSG_DONE:
                return DumpState::Done;
            case NLMSG_ERROR:
                return DumpState::Failed;
            case RTM_NEWLINK: {
                IndexedLink link;
                if (!parseLink(payload, link)) {
                    links.push_back({0, unexpected()});
                    return DumpState::Done;
                }
                links.push_back(std::move(link));
                continue;
            }
            default:
                links.push_back({0, unexpected()});
                return DumpState::Done;
        }
    }
    return DumpState::More;
}

std::vector<LinkRecord> inIndexOrder(std::vector<IndexedLink> links) {
    auto firstUnexpected = std::find_if(links.begin(), links.end(), [](const IndexedLink& l) {
        return l.record.kind == LinkRecord::Kind::Unexpected;
    });
    // Only the records before the first Unexpected one are sorted; with none, that is the whole
    // list. Indexes 5, 9, 2 come out as 2, 5, 9, and equal indexes keep their order of arrival.
    std::stable_sort(links.begin(), firstUnexpected,
                     [](const IndexedLink& a, const IndexedLink& b) { return a.index < b.index; });
    std::vector<LinkRecord> records;
    records.reserve(links.size());
    for (auto& l : links) records.push_back(std::move(l.record));
    return records;
}

std::vector<std::string> interfaceAddresses() {
    std::vector<std::string> addresses;
    ifaddrs* list = nullptr;
    // A failure gives the same empty list as a host without addresses.
    if (getifaddrs(&list) != 0) return addresses;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // getifaddrs also lists interfaces that have no address, with a null pointer here.
        if (!a->ifa_addr) continue;
        char text[INET6_ADDRSTRLEN] = {};
        const void* raw = nullptr;
        // Families other than IPv4 and IPv6, such as the link-layer entries, leave raw null and
        // are passed over.
        int family = a->ifa_addr->sa_family;
        if (family == AF_INET)
            raw = &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr;
        else if (family == AF_INET6)
            raw = &reinterpret_cast<const sockaddr_in6*>(a->ifa_addr)->sin6_addr;
        if (raw && inet_ntop(family, raw, text, sizeof text)) addresses.emplace_back(text);
    }
    freeifaddrs(list);
    return addresses;
}

NetlinkInterfaces::NetlinkInterfaces() : buffer_(64 * 1024) {
    // A failure isn't reported here: socket_ stays negative and each linkRecords call then answers
    // nullopt.
    socket_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
}

NetlinkInterfaces::~NetlinkInterfaces() {
    if (socket_ >= 0) ::close(socket_);
}

// Gives nullopt when the dump fails or stalls, dropping what was gathered. A dump that broke off
// at an unexpected message still returns its records, with the Unexpected one last.
std::optional<std::vector<LinkRecord>> NetlinkInterfaces::linkRecords() {
    if (socket_ < 0) return std::nullopt;
    // Answers of an earlier dump that was given up are still queued: drop them.
    while (::recv(socket_, buffer_.data(), buffer_.size(), MSG_DONTWAIT) > 0) {
    }
    struct {
        nlmsghdr header;
        ifinfomsg info;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_GETLINK;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    // A new number for each dump lets the parser skip answers to an earlier one that arrive after
    // the queue was emptied.
    request.header.nlmsg_seq = ++sequence_;
    request.info.ifi_family = AF_UNSPEC;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(socket_, &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) != static_cast<ssize_t>(sizeof request))
        return std::nullopt;

    std::vector<IndexedLink> links;
    for (;;) {
        // The kernel answers at once; a second without a datagram means it won't.
        pollfd p{socket_, POLLIN, 0};
        // The second is allowed for each datagram, not for the whole dump. A signal that
        // interrupts poll also gives up the dump; the next call empties the queue first.
        if (::poll(&p, 1, 1000) != 1) return std::nullopt;
        sockaddr_nl from{};
        iovec iov{buffer_.data(), buffer_.size()};
        msghdr msg{};
        msg.msg_name = &from;
        msg.msg_namelen = sizeof from;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        ssize_t n = ::recvmsg(socket_, &msg, MSG_DONTWAIT);
        // A datagram larger than the buffer has lost its tail, and with it perhaps some links, so
        // the dump is given up rather than returned short.
        if (n < 0 || (msg.msg_flags & MSG_TRUNC)) return std::nullopt;
        if (from.nl_pid != 0) continue;  // only the kernel answers a dump
        DumpState state = parseLinkDatagram(
            std::string_view(buffer_.data(), static_cast<size_t>(n)), sequence_, links);
        if (state == DumpState::Failed) return std::nullopt;
        if (state == DumpState::Done) break;
    }
    return inIndexOrder(std::move(links));
}

}  // namespace vardle::linux_source
