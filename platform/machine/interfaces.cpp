/*
 * Turns the network part of the machine description into link records and addresses, read afresh
 * on each call. A link list that isn't an array gives no value, which a caller can tell from an
 * empty list.
 */
#include "platform/machine/interfaces.h"

#include <charconv>

namespace vardle {

namespace {

uint64_t counter(const Json& j) {
    // Text can carry the full 64 bits. Characters after the digits are ignored, so "12ab" gives
    // 12, while overflow, a leading sign or no digits gives 0.
    if (j.isString()) {
        const std::string& s = j.asString();
        uint64_t v = 0;
        auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        return r.ec == std::errc() ? v : 0;
    }
    // Testing for above zero first keeps a negative number from wrapping to a huge count.
    if (j.isNumber() && j.asDouble() > 0) return static_cast<uint64_t>(j.asInt());
    return 0;
}

}  // namespace

std::string MachineInterfaces::loopbackName() {
    const Json& name = m_.description().at({"network", "loopback"});
    return name.isString() ? name.asString() : "lo";
}

std::optional<std::vector<LinkRecord>> MachineInterfaces::linkRecords() {
    const Json& links = m_.description().at({"network", "links"});
    if (!links.isArray()) return std::nullopt;
    std::vector<LinkRecord> records;
    for (const Json& l : links.asArray()) {
        LinkRecord r;
        const std::string& kind = l["kind"].asString();
        // An empty kind counts as a link. Other unknown text becomes Unexpected, so the record
        // keeps its place in the list.
        r.kind = kind == "address"                ? LinkRecord::Kind::Address
                 : kind.empty() || kind == "link" ? LinkRecord::Kind::Link
                                                  : LinkRecord::Kind::Unexpected;
        r.up = l["up"].asBool(true);
        r.linkLevel = l["linkLevel"].asBool(true);
        r.name = l["name"].asString();
        r.bytesIn = counter(l["in"]);
        r.bytesOut = counter(l["out"]);
        records.push_back(std::move(r));
    }
    return records;
}

std::vector<std::string> MachineInterfaces::hostAddresses() {
    std::vector<std::string> addresses;
    for (const Json& a : m_.description().at({"network", "addresses"}).asArray())
        if (a.isString()) addresses.push_back(a.asString());
    return addresses;
}

}  // namespace vardle
