// Parsers of /proc files: any bytes. The one-pass meminfo reader must find what the reader of
// one name at a time finds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/linux/proc_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vardle::linux_source;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto stats = parseMeminfo(text);
    auto free = meminfoValue(text, "MemFree"), active = meminfoValue(text, "Active"),
         inactive = meminfoValue(text, "Inactive"), total = meminfoValue(text, "MemTotal");
    bool all = free && active && inactive && total;
    if (stats.has_value() != all) std::abort();
    if (stats &&
        stats->activeCount != static_cast<uint32_t>(std::min<uint64_t>(*active / 4, UINT32_MAX)))
        std::abort();
    auto bytes = parseMemoryBytes(text);
    if (bytes.free.has_value() != (free && *free <= UINT64_MAX / 1024)) std::abort();
    if (bytes.free && *bytes.free != *free * 1024) std::abort();
    (void)parseSwaps(text);
    return 0;
}
