// The driver's revision from its property list: any bytes give an integer, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "installer/revision.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    olvarin::revisionFromPropertyList(bytes);
    olvarin::leadingInteger(bytes);
    return 0;
}
