#include "platform/linux/proc_memory.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "platform/linux/proc_text.h"

namespace vardle::linux_source {

std::optional<uint64_t> meminfoValue(std::string_view meminfo, std::string_view name) {
    for (auto line : splitLines(meminfo)) {
        auto colon = line.find(':');
        if (colon == std::string_view::npos || line.substr(0, colon) != name) continue;
        auto fields = splitFields(line.substr(colon + 1));
        if (fields.empty()) return std::nullopt;
        return parseUnsigned(fields[0]);
    }
    return std::nullopt;
}

std::optional<VmStatistics> parseMeminfo(std::string_view meminfo) {
    auto total = meminfoValue(meminfo, "MemTotal");
    auto free = meminfoValue(meminfo, "MemFree");
    auto active = meminfoValue(meminfo, "Active");
    auto inactive = meminfoValue(meminfo, "Inactive");
    if (!total || !free || !active || !inactive) return std::nullopt;
    auto pages = [](uint64_t kb) {
        return static_cast<uint32_t>(
            std::min<uint64_t>(kb / 4, std::numeric_limits<uint32_t>::max()));
    };
    // Counted in kB so that the three subtractions can't wrap.
    uint64_t listed = *free;
    listed = listed + *active > listed ? listed + *active : std::numeric_limits<uint64_t>::max();
    listed =
        listed + *inactive > listed ? listed + *inactive : std::numeric_limits<uint64_t>::max();
    uint64_t wired = *total > listed ? *total - listed : 0;
    VmStatistics s;
    s.freeCount = pages(*free);
    s.activeCount = pages(*active);
    s.inactiveCount = pages(*inactive);
    s.wireCount = pages(wired);
    return s;
}

std::vector<SwapArea> parseSwaps(std::string_view swaps) {
    std::vector<SwapArea> areas;
    auto lines = splitLines(swaps);
    for (size_t i = 1; i < lines.size(); ++i) {  // the first line is the header
        auto fields = splitFields(lines[i]);
        if (fields.size() < 3) continue;
        auto kib = parseUnsigned(fields[2]);
        if (!kib) continue;
        uint64_t capped = std::min<uint64_t>(*kib, std::numeric_limits<int64_t>::max() / 1024);
        areas.push_back({std::string(fields[0]), static_cast<int64_t>(capped * 1024)});
    }
    return areas;
}

}  // namespace vardle::linux_source
