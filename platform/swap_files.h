// The swap areas, in the shape of a folder of swap files: entry paths relative to the folder
// and their sizes. A system that keeps swap elsewhere presents its areas this way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vardle {

class SwapFiles {
  public:
    virtual ~SwapFiles() = default;
    // A recursive listing, relative paths: empty when there are none, nullopt when the folder
    // is missing or unreadable (which says nothing of the swap).
    virtual std::optional<std::vector<std::string>> list() = 0;
    // Size in bytes of an entry of the last listing (links followed); nullopt when its
    // attributes can't be read.
    virtual std::optional<int64_t> sizeOf(const std::string& relativePath) = 0;
};

}  // namespace vardle
