// The kernel's swap areas from /proc/swaps.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/linux/proc_memory.h"
#include "platform/posix_files.h"
#include "platform/swap_files.h"

namespace vardle::linux_source {

// The kernel's swap areas as "swapfile0", "swapfile1", ... in /proc/swaps order.
class ProcSwapFiles : public SwapFiles {
  public:
    explicit ProcSwapFiles(const std::string& procRoot);
    std::optional<std::vector<std::string>> list() override;
    // The size of an entry of the last listing.
    std::optional<int64_t> sizeOf(const std::string& relativePath) override;

  private:
    ReplacementWatch replaced_;  // on a tree, whether the file was renamed over
    RereadFile swaps_;           // kept open, read again from its start at every listing
    std::vector<SwapArea> listed_;
};

}  // namespace vardle::linux_source
