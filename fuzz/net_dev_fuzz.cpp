// The /proc/net/dev parser and the flags reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/linux/proc_net_links.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vardle::linux_source;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<DevLine> lines;
    (void)parseNetDev(text, lines);
    (void)upFromFlags(text);
    return 0;
}
