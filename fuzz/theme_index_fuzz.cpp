// The reader of icon and sound theme indexes: any bytes.
#include <cstddef>
#include <cstdint>

#include "platform/linux/theme_index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto index = vardle::linux_source::parseThemeIndex(text))
        for (auto& d : index->directories) {
            if (d.path.empty() || d.path.front() == '/') __builtin_trap();
            (void)d.matchesSize(32);
            (void)d.sizeDistance(32);
        }
    return 0;
}
