#include "platform/linux/proc_swap_files.h"

#include "platform/linux/proc_text.h"
#include "platform/posix_files.h"

namespace vardle::linux_source {

ProcSwapFiles::ProcSwapFiles(const std::string& procRoot)
    : swaps_(procRoot + "/swaps", kProcFileLimit, &replaced_) {}

std::optional<std::vector<std::string>> ProcSwapFiles::list() {
    replaced_.check();
    auto text = swaps_.read();
    listed_ = text ? parseSwaps(*text) : std::vector<SwapArea>{};
    if (!text) return std::nullopt;
    std::vector<std::string> names;
    for (size_t i = 0; i < listed_.size(); ++i) names.push_back("swapfile" + std::to_string(i));
    return names;
}

std::optional<int64_t> ProcSwapFiles::sizeOf(const std::string& relativePath) {
    // Sizes come from the listing the names came from: one read of /proc/swaps a measurement,
    // and an area switched off in between can't shift the names onto other sizes.
    if (relativePath.rfind("swapfile", 0) != 0) return std::nullopt;
    auto index = parseUnsigned(std::string_view(relativePath).substr(8));
    if (!index || *index >= listed_.size()) return std::nullopt;
    return listed_[*index].bytes;
}

}  // namespace vardle::linux_source
