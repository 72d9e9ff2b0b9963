// Parsers of /proc files: any bytes.
#include <cstddef>
#include <cstdint>

#include "platform/linux/proc_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)vardle::linux_source::parseMeminfo(text);
    (void)vardle::linux_source::parseSwaps(text);
    return 0;
}
