// The routing socket's link-dump parser on arbitrary bytes: the first four bytes choose the
// sequence number, the rest is one datagram.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/linux/rtnetlink_links.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t sequence = 0;
    if (size >= 4) {
        std::memcpy(&sequence, data, 4);
        data += 4;
        size -= 4;
    }
    using namespace vardle::linux_source;
    std::vector<IndexedLink> links;
    std::string_view datagram(reinterpret_cast<const char*>(data), size);
    (void)parseLinkDatagram(datagram, sequence, links);
    (void)parseLinkDatagram(datagram, sequence, links);  // a second datagram of the same dump
    (void)inIndexOrder(std::move(links));
    return 0;
}
