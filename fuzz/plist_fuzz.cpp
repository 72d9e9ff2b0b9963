// Property lists, XML or binary, and the disk-image answer read from them: any bytes.
#include <cstddef>
#include <cstdint>

#include "platform/libplist_property_lists.h"
#include "storage/vard_storage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vardle::LibplistPropertyLists plists;
    std::string error;
    auto value = plists.read(std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (value) {
        (void)vardle::diskImageMountPoints(*value);
        // What was read can be written and read back.
        std::string again;
        (void)plists.read(plists.write(*value, vardle::PlistFormat::Binary), again);
    }
    return 0;
}
