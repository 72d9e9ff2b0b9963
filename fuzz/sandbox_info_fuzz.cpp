// The reader of a sandbox's info file: any bytes.
#include <cstddef>
#include <cstdint>

#include "platform/linux/process_identity.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto id = vardle::linux_source::sandboxApplicationId(text))
        if (id->empty() || id->find('/') != std::string::npos) __builtin_trap();
    return 0;
}
