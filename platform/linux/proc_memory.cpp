/*
 * Turns the text of /proc/meminfo and /proc/swaps into page counts, byte figures and swap areas,
 * without opening a file itself. Both meminfo summaries share one pass that fills an array in the
 * order of a name list, so a name's position there must match the index its value is read from
 * afterwards. They differ in strictness: parseMeminfo gives nothing unless its four figures are
 * readable, while parseMemoryBytes leaves just the affected figure empty.
 */
#include "platform/linux/proc_memory.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "platform/linux/proc_text.h"

namespace vardle::linux_source {

namespace {

// The value of a "Name:   1234 kB" line whose name has been matched: nullopt when the first
// field after the colon is no whole number.
std::optional<uint64_t> valueAfterColon(std::string_view line, size_t colon) {
    std::string_view field;
    if (!FieldCursor(line.substr(colon + 1)).next(field)) return std::nullopt;
    return parseUnsigned(field);
}

}  // namespace

std::optional<uint64_t> meminfoValue(std::string_view meminfo, std::string_view name) {
    LineCursor lines(meminfo);
    std::string_view line;
    while (lines.next(line)) {
        auto colon = line.find(':');
        // The whole text before the colon must match, so asking for "Active" passes over
        // "Active(anon)".
        if (colon == std::string_view::npos || line.substr(0, colon) != name) continue;
        return valueAfterColon(line, colon);
    }
    return std::nullopt;
}

namespace {

// One pass over the file for the given names; as in meminfoValue, the first line of a name is
// the one that counts, even when its value is garbled.
template <size_t N>
void meminfoValues(std::string_view meminfo, const std::string_view (&names)[N],
                   std::optional<uint64_t> (&values)[N]) {
    bool seen[N] = {};
    size_t left = N;
    LineCursor lines(meminfo);
    std::string_view line;
    // Stops as soon as every name has been met, so the rest of the file is not split into lines.
    while (left > 0 && lines.next(line)) {
        auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view name = line.substr(0, colon);
        for (size_t k = 0; k < N; ++k) {
            if (seen[k] || name != names[k]) continue;
            // Marked and counted before the value is known to be good: a garbled first line leaves
            // nullopt, and a later line of the same name can't replace it.
            seen[k] = true;
            values[k] = valueAfterColon(line, colon);
            --left;
            break;
        }
    }
}

}  // namespace

std::optional<VmStatistics> parseMeminfo(std::string_view meminfo) {
    static constexpr std::string_view kNames[] = {"MemTotal", "MemFree", "Active", "Inactive"};
    std::optional<uint64_t> values[4];
    meminfoValues(meminfo, kNames, values);
    auto &total = values[0], &free = values[1], &active = values[2], &inactive = values[3];
    if (!total || !free || !active || !inactive) return std::nullopt;
    // From kB to 4 KiB pages, rounded down and held at the 32-bit maximum rather than wrapped:
    // 5476 kB is 1369 pages.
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

MemoryBytes parseMemoryBytes(std::string_view meminfo) {
    static constexpr std::string_view kNames[] = {"MemTotal", "MemFree", "MemAvailable",
                                                  "SwapTotal", "SwapFree"};
    std::optional<uint64_t> kb[5];
    meminfoValues(meminfo, kNames, kb);
    auto bytes = [](const std::optional<uint64_t>& v) -> std::optional<uint64_t> {
        // Checked before multiplying, so a figure whose byte count would pass 64 bits becomes
        // nullopt instead of a small wrapped number.
        if (!v || *v > std::numeric_limits<uint64_t>::max() / 1024) return std::nullopt;
        return *v * 1024;
    };
    return MemoryBytes{bytes(kb[0]), bytes(kb[1]), bytes(kb[2]), bytes(kb[3]), bytes(kb[4])};
}

std::vector<SwapArea> parseSwaps(std::string_view swaps) {
    std::vector<SwapArea> areas;
    LineCursor lines(swaps);
    std::string_view line;
    if (!lines.next(line)) return areas;  // the first line is the header
    while (lines.next(line)) {
        FieldCursor fields(line);
        std::string_view name, size;
        // The size is the third column, so the type between it and the name is skipped. A line
        // with fewer columns is passed over and the later ones are still read.
        if (!fields.next(name) || !fields.skip(1) || !fields.next(size)) continue;
        auto kib = parseUnsigned(size);
        if (!kib) continue;
        // Capped in KiB so that the multiplication by 1024 stays within int64_t.
        uint64_t capped = std::min<uint64_t>(*kib, std::numeric_limits<int64_t>::max() / 1024);
        areas.push_back({std::string(name), static_cast<int64_t>(capped * 1024)});
    }
    return areas;
}

}  // namespace vardle::linux_source
