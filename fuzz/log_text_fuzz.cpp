// The page's log text turned into ISO Latin-1: any bytes.
#include <cstddef>
#include <cstdint>

#include "desktop/log_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto bytes = vardle::desktop::latin1(text))
        if (bytes->size() > text.size()) __builtin_trap();
    return 0;
}
