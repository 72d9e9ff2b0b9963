// Parsers of the memory figures of /proc: /proc/meminfo and /proc/swaps. They take whatever bytes
// the file held: truncated, oversized or garbage input gives nullopt or fewer entries, never a
// crash.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_statistics.h"

namespace vardle::linux_source {

// The value in kB of a "Name:   1234 kB" line of /proc/meminfo.
std::optional<uint64_t> meminfoValue(std::string_view meminfo, std::string_view name);

// Page statistics from /proc/meminfo, in pages of 4 KiB:
//   free     = MemFree
//   active   = Active
//   inactive = Inactive
//   wired    = MemTotal - MemFree - Active - Inactive: what the kernel holds outside the
//              page-reclaim lists (its own allocations, page tables, unevictable pages)
std::optional<VmStatistics> parseMeminfo(std::string_view meminfo);

// MemTotal, MemFree, MemAvailable, SwapTotal and SwapFree in bytes; a line that is missing or
// garbled is nullopt.
MemoryBytes parseMemoryBytes(std::string_view meminfo);

struct SwapArea {
    std::string name;  // as the kernel prints it (spaces escaped as \040)
    int64_t bytes = 0;
};
// The swap areas of /proc/swaps, sizes in bytes.
std::vector<SwapArea> parseSwaps(std::string_view swaps);

}  // namespace vardle::linux_source
