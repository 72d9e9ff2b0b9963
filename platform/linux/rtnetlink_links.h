// The interface list from the kernel's routing socket: one RTM_GETLINK dump, its link
// messages read with their 64-bit counters (IFLA_STATS64), in interface-index order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/interfaces.h"

namespace vardle::linux_source {

struct IndexedLink {
    int32_t index = 0;  // the kernel's interface index
    LinkRecord record;
};

enum class DumpState {
    More,    // the dump goes on in the next datagram
    Done,    // the dump ended (or broke off at a record that doesn't belong there)
    Failed,  // the kernel refused the dump or interrupted it
};

// Appends the link records of one datagram of the dump with the given sequence number.
// Messages of other sequences are skipped. A message that is truncated or of a type a link
// dump doesn't hold becomes one Unexpected record and ends the dump. Takes any bytes.
DumpState parseLinkDatagram(std::string_view datagram, uint32_t sequence,
                            std::vector<IndexedLink>& links);

// The records in interface-index order (the kernel dumps in that order; sorting keeps it so
// when it doesn't), an Unexpected record, if any, kept last.
std::vector<LinkRecord> inIndexOrder(std::vector<IndexedLink> links);

// The host's addresses from getifaddrs, in its order, IPv4 and IPv6 as text.
std::vector<std::string> interfaceAddresses();

class NetlinkInterfaces : public NetworkInterfaces {
  public:
    NetlinkInterfaces();
    ~NetlinkInterfaces() override;
    NetlinkInterfaces(const NetlinkInterfaces&) = delete;
    NetlinkInterfaces& operator=(const NetlinkInterfaces&) = delete;

    std::string loopbackName() override { return "lo"; }
    std::optional<std::vector<LinkRecord>> linkRecords() override;
    std::vector<std::string> hostAddresses() override { return interfaceAddresses(); }

  private:
    int socket_ = -1;
    uint32_t sequence_ = 0;
    std::vector<char> buffer_;
};

}  // namespace vardle::linux_source
