// The kernel's swap areas from /proc/swaps.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/linux/proc_memory.h"
#include "platform/swap_files.h"

namespace vardle::linux_source {

// The kernel's swap areas as "swapfile0", "swapfile1", ... in /proc/swaps order.
class ProcSwapFiles : public SwapFiles {
  public:
    explicit ProcSwapFiles(std::string procRoot) : proc_(std::move(procRoot)) {}
    std::vector<std::string> list() override;
    // The size of an entry of the last listing.
    std::optional<int64_t> sizeOf(const std::string& relativePath) override;

  private:
    std::string proc_;
    std::vector<SwapArea> listed_;
};

}  // namespace vardle::linux_source
