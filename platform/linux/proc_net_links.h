// The interface list from /proc/net/dev (names and 64-bit byte counters) with each
// interface's up flag from its kept-open /sys/class/net/<name>/flags: the same facts as a
// routing-socket link dump for a fraction of the kernel's work, since the dump fills every
// attribute of every link (IPv6 statistics included) only for the panel to read four.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/interfaces.h"
#include "platform/linux/rtnetlink_links.h"
#include "platform/posix_files.h"

namespace vardle::linux_source {

struct DevLine {
    std::string_view name;
    uint64_t bytesIn = 0;
    uint64_t bytesOut = 0;
};

// The interface lines of /proc/net/dev in the file's order, after its two heading lines.
// False at the first line that isn't one (no colon, a name that can't be an interface's, too
// few counters, a number out of range, a line cut short): the lines before it stand. Takes
// any bytes; the names point into text.
bool parseNetDev(std::string_view text, std::vector<DevLine>& lines);

// The IFF_UP bit of a flags file's text ("0x1003\n"); nullopt when it isn't a hex number.
std::optional<bool> upFromFlags(std::string_view text);

class ProcNetLinks : public NetworkInterfaces {
  public:
    // The paths are the kernel's unless a test's tree stands in; watch listens for the
    // kernel's link notifications (the real machine's, so off for a tree).
    explicit ProcNetLinks(std::string netDev = "/proc/net/dev",
                          std::string classNet = "/sys/class/net", bool watch = true);
    ~ProcNetLinks() override;
    ProcNetLinks(const ProcNetLinks&) = delete;
    ProcNetLinks& operator=(const ProcNetLinks&) = delete;

    std::string loopbackName() override { return "lo"; }
    std::optional<std::vector<LinkRecord>> linkRecords() override;
    std::vector<std::string> hostAddresses() override { return interfaceAddresses(); }

  private:
    struct Link {
        std::string name;
        int64_t index = 0;  // the kernel's interface index, read when listed
        std::unique_ptr<RereadFile> flags;
    };
    bool sameNames(const std::vector<DevLine>& lines) const;
    void list(const std::vector<DevLine>& lines);
    bool notified();

    // On a tree, whether /proc/net/dev or a flags file was renamed over; before the files.
    ReplacementWatch replaced_;
    RereadFile dev_;
    std::string classNet_;
    int notices_ = -1;  // a routing socket in the links' notification group
    std::vector<Link> links_;
    std::vector<size_t> order_;  // positions in links_ by interface index
    std::vector<DevLine> lines_;
    bool real_;
    bool listed_ = false;
    // Where /proc/net/dev can't be read (procfs not mounted), the routing socket's dump.
    std::unique_ptr<NetlinkInterfaces> dump_;
};

}  // namespace vardle::linux_source
