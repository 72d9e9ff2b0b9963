#include "platform/linux/proc_net_links.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>

namespace vardle::linux_source {

namespace {

constexpr size_t kDevLimit = 1 << 20;  // some 7,000 interfaces' lines
constexpr size_t kFlagsLimit = 64;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The kernel refuses names that are empty, too long, "." or "..", or hold a slash, a colon
// or a blank; a line naming one isn't the kernel's, and its name must not become a path.
bool interfaceName(std::string_view name) {
    if (name.empty() || name.size() >= IFNAMSIZ || name == "." || name == "..") return false;
    return name.find_first_of("/: \t\n") == std::string_view::npos;
}

}  // namespace

bool parseNetDev(std::string_view text, std::vector<DevLine>& lines) {
    size_t at = 0;
    for (int heading = 0; heading < 2; ++heading) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) return text.size() == at;
        at = end + 1;
    }
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) return false;  // cut short
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) return false;
        size_t start = 0;
        while (start < colon && isBlank(line[start])) ++start;
        DevLine out;
        out.name = line.substr(start, colon - start);
        if (!interfaceName(out.name)) return false;
        // Receive: bytes then seven more; transmit: bytes then seven more.
        const char* p = line.data() + colon + 1;
        const char* last = line.data() + line.size();
        for (int field = 0; field < 16; ++field) {
            while (p < last && isBlank(*p)) ++p;
            uint64_t value = 0;
            auto [next, error] = std::from_chars(p, last, value);
            if (error != std::errc() || next == p) return false;
            if (field == 0) out.bytesIn = value;
            if (field == 8) out.bytesOut = value;
            p = next;
        }
        lines.push_back(out);
    }
    return true;
}

std::optional<bool> upFromFlags(std::string_view text) {
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return std::nullopt;
    const char* first = text.data() + 2;
    const char* last = text.data() + text.size();
    uint64_t flags = 0;
    auto [next, error] = std::from_chars(first, last, flags, 16);
    if (error != std::errc() || next == first) return std::nullopt;
    if (next != last && !(next + 1 == last && *next == '\n')) return std::nullopt;
    return (flags & IFF_UP) != 0;
}

ProcNetLinks::ProcNetLinks(std::string netDev, std::string classNet, bool watch)
    : dev_(std::move(netDev), kDevLimit, &replaced_), classNet_(std::move(classNet)), real_(watch) {
    if (!watch) return;
    notices_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (notices_ < 0) return;
    sockaddr_nl group{};
    group.nl_family = AF_NETLINK;
    group.nl_groups = RTMGRP_LINK;
    if (::bind(notices_, reinterpret_cast<sockaddr*>(&group), sizeof group) != 0) {
        ::close(notices_);
        notices_ = -1;
    }
}

ProcNetLinks::~ProcNetLinks() {
    if (notices_ >= 0) ::close(notices_);
}

// Whether a link was added, removed, renamed or changed since the last reading: the queued
// notifications drained without waiting. A queue that overflowed counts as a change.
bool ProcNetLinks::notified() {
    if (notices_ < 0) return false;
    bool any = false;
    char scratch[8192];
    for (;;) {
        ssize_t n = ::recv(notices_, scratch, sizeof scratch, MSG_DONTWAIT | MSG_TRUNC);
        if (n >= 0) {
            any = true;
            continue;
        }
        if (errno == ENOBUFS) {
            any = true;
            continue;
        }
        return any;  // EAGAIN: nothing more queued
    }
}

bool ProcNetLinks::sameNames(const std::vector<DevLine>& lines) const {
    if (lines.size() != links_.size()) return false;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].name != links_[i].name) return false;
    return true;
}

void ProcNetLinks::list(const std::vector<DevLine>& lines) {
    links_.clear();
    links_.reserve(lines.size());
    for (const DevLine& line : lines) {
        Link link;
        link.name = std::string(line.name);
        std::string folder = classNet_ + "/" + link.name;
        // One without an index (gone already) goes last, in the file's order.
        link.index = INT64_MAX;
        if (auto index = PosixFiles::readLimited(folder + "/ifindex", 32)) {
            int64_t value = 0;
            auto [end, error] =
                std::from_chars(index->data(), index->data() + index->size(), value);
            if (error == std::errc()) link.index = value;
        }
        link.flags = std::make_unique<RereadFile>(folder + "/flags", kFlagsLimit, &replaced_);
        links_.push_back(std::move(link));
    }
    // The dump's order, which the sampler's table keeps: by interface index. The file lists
    // in the order the devices were registered, which is the same but for a device moved in
    // from another namespace.
    order_.resize(links_.size());
    for (size_t i = 0; i < order_.size(); ++i) order_[i] = i;
    std::stable_sort(order_.begin(), order_.end(),
                     [&](size_t a, size_t b) { return links_[a].index < links_[b].index; });
    listed_ = true;
}

std::optional<std::vector<LinkRecord>> ProcNetLinks::linkRecords() {
    if (dump_) return dump_->linkRecords();
    replaced_.check();
    auto text = dev_.read();
    if (!text) {
        if (!real_) return std::nullopt;  // a tree: no kernel to ask instead
        dump_ = std::make_unique<NetlinkInterfaces>();
        return dump_->linkRecords();
    }
    lines_.clear();
    bool whole = parseNetDev(*text, lines_);
    bool changed = notified();
    if (!listed_ || changed || !sameNames(lines_)) list(lines_);

    std::vector<LinkRecord> records;
    records.reserve(lines_.size() + (whole ? 0 : 1));
    for (int attempt = 0; attempt < 2 && records.empty(); ++attempt) {
        bool gone = false;
        for (size_t i : order_) {
            LinkRecord r;
            r.name = links_[i].name;
            r.bytesIn = lines_[i].bytesIn;
            r.bytesOut = lines_[i].bytesOut;
            auto flags = links_[i].flags->read();
            auto up = flags ? upFromFlags(*flags) : std::nullopt;
            // A device removed since the listing leaves a file that can't be read: listed
            // again once, after which an interface still without flags counts as down.
            if (!up && attempt == 0) {
                gone = true;
                break;
            }
            r.up = up.value_or(false);
            records.push_back(std::move(r));
        }
        if (gone) {
            records.clear();
            list(lines_);
        }
    }
    if (!whole) {
        LinkRecord broken;
        broken.kind = LinkRecord::Kind::Unexpected;
        broken.linkLevel = false;
        records.push_back(std::move(broken));
    }
    return records;
}

}  // namespace vardle::linux_source
